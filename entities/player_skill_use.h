#pragma once
// The player's side of skills on the server: who may be attacked, the skill
// request and its checks before the state machine takes it over, the instant
// skills with their own cooldown table, the skill tree and its resets, the
// attribute reset and the table of active passive skills.
#include <cstdint>
#include <functional>
#include <string>

class Entity;
class Player;
class Npc;
struct Skill;

// What the attack rule needs of the features above the entities.
struct SkillUseHooks {
    std::function<Entity*(Player&)> activePet;      // the player's active pet, nullptr when none
    std::function<bool(Npc&)> NpcIsInWar;           // the NPC is at war
    std::function<int32_t(Npc&)> NpcNation;         // the NPC's nation
    std::function<bool()> isVsEventActive;          // the event manager runs a vs event

    static SkillUseHooks& Current();
    static void ResetForTests();
};

namespace PlayerSkillUse {

bool CanAttack(const Player& p, Entity& other);
bool CanAttackLocal(const Player& p, Entity& other);
// The skill is open to the player: its required level reached and, for a
// master-tree skill, that many points in its tree. The server refuses
// requests for closed skills.
bool SkillUnlocked(const Player& p, const Skill& s);
// Some worn slot holds a weapon ("silah...").
bool HasCastWeapon(const Player& p);

// One cooldown per skill, whichever command used it: the skill record's end and the by-name
// table move together, and either one running refuses the skill (the instant command lets
// a skill go `tolerance` seconds early).
void StartCooldown(Player& p, int32_t skillIndex, float seconds);
bool CoolingDown(const Player& p, const Skill& s, float tolerance = 0.0f);

void CmdUseSkill(Player& p, int32_t skillIndex);
void CmduseSkillWithoutWait(Player& p, int32_t skillIndex);
void CmdAddPointToSkillTree(Player& p, int32_t skillTree);
void CmdResetSkill(Player& p);
void CmdresetStat(Player& p);
void ResetPassiveSkills(Player& p);
void TargetSyncSkillTreeToClient(Player& p);
// Client: the index of the first default-learned skill, once.
void DefaulSkillIndexDetect(Player& p);

// Binds the commands above to the player's fixed call ids.
void RegisterRemoteCalls();

}  // namespace PlayerSkillUse
