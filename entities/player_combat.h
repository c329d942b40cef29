#pragma once
// What a landed hit of a player (or its pet) earns on the server: kill
// experience shared by damage, national points for enemy kills with the party
// table, kill rewards, and the player's four reward factors.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

class Entity;
class Player;
class Monster;
struct Skill;

// The reward settings of the server (global settings, percent / 100, and the
// king's event lists, one percent per nation, index nation - 1).
struct CombatSettings {
    float GlobalEXP = 1.0f;
    float GlobalNP = 1.0f;
    float GlobalCoins = 1.0f;
    int32_t BloodySkullProbabilityPvP = 0;
    std::vector<float> KingExpEvents{0, 0}, KingBpEvents{0, 0}, KingCoinEvents{0, 0}, KingDropEvents{0, 0};

    static CombatSettings& Current();
    static void ResetForTests();
};

// The kill record of a monster that the world feature fills.
class MonsterReward : public Component {
public:
    int64_t rewardExperience = 0;
    bool HeisDead2 = false;  // the kill has been paid; cleared on respawn
    bool FTMonster = false;
    std::string MonsterID;
};

// Per-player counters of this feature, kept on the player's object.
class PlayerCombat : public Component {
public:
    static PlayerCombat& Of(Player& player);
    std::map<std::string, int32_t> PartyExpSharing;
    int32_t kupaSayac = 0;
    int32_t skullSayac = 0;
    float BloodySkullCarpan = 1.0f;
    float NpBonusArea = 0;
    float ExpItemBonus = 0;
};

// Calls into events, quests, chat, party and pets. Unset hooks do nothing.
struct CombatHooks {
    // Whether the player's connection observes the monster; default: the
    // monster's observer table holds the player's connection.
    std::function<bool(Monster&, Player&)> Observes;
    std::function<void(Player&)> FTKillCount;                 // EventSettings.FTKillCount + 1
    std::function<void(Player&, Monster&)> PlayerKilledAMonster;  // Cursed Valley room
    std::function<void(Player&, const std::string&)> IncreaseQuestKillCounterFor;
    std::function<void(Player&)> VSRemovePlayer;
    std::function<void(const std::string&, const std::string&)> ArenaKilledNotice;
    std::function<void(Player& killer, Player& victim)> CallPlayerKilledPvP;
    std::function<void(const std::string&, const std::string&, int32_t, int32_t)> PvPKilledNotice;
    // Party.RemoveMember + BroadcastPartyChanges for a member not on this server.
    std::function<void(Player& killer, const std::string& member)> RemovePartyMember;
    std::function<void(const std::string&, int64_t, int32_t, int32_t, const std::string&)> IncreaseNP;
    std::function<void(Player&)> AddKilltoPkKillEvent;
    // The Elder Soul bonus applies: zone 1, the player's nation holds it, time past.
    std::function<bool(Player&)> ElderSoulBonus;
    // Hands the target to the player's active pet when it auto-attacks.
    std::function<void(Player&, Entity&)> PetAggro;
    // False when the player may not hurt that monster (a door still closed on its side).
    std::function<bool(Player&, Monster&)> MayDamageMonster;

    static CombatHooks& Current();
    static void ResetForTests();
};

namespace PlayerCombatRules {

void DealDamageAt(Player& p, Entity& target, Entity* caster, const Skill& skill, float katsayi);
void OnDamageDealtToMonster(Player& killer, Monster& monster);
void OnDamageDealtToPlayer(Player& killer, Player& victim);
std::vector<Player*> GetPartyMembersInProximity(const Player& p);
void AddKupaToIntMage(Player& member, Player& killer);
void LotteryTicketSkullSayac(Player& p);
float ExpCarpan(Player& p);
float NPCarpan(Player& p);
float CoinCarpan(Player& p);
float DropCarpan(Player& p);
// The level-gap factor of kill experience.
int32_t GapScaled(int32_t base, int32_t gap);
float ExperiencePercent(const Player& p);

}  // namespace PlayerCombatRules
