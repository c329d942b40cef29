#pragma once
// Cursed Valley: a private room per key holder with monsters scaled to the owner, a boss once
// they are dead and a room clock; on the client, the remaining-time panel.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class MonsterBehaviour;
class Player;

using PlayerHandle = Handle<Player>;

struct MonsterStoneTemplate {
    std::string PlayerName;
    PlayerHandle Player;
    std::int32_t ObservingZone = 0;
    std::vector<Handle<MonsterBehaviour>> Monsters;
    Handle<MonsterBehaviour> boss;
    std::int32_t remainTime = 1850;
    std::int32_t Stage = 0;
    bool Finished = false;
};

class MonsterStone : public Component {
public:
    MonsterStone() = default;
    explicit MonsterStone(const nlohmann::json& settings);
    static constexpr std::int32_t kRoomSeconds = 1850;
    Vector3 spawnloc;
    std::string mobLocationsParent;
    std::vector<Vector3> MobLocations;
    std::vector<std::string> Monsters;  // 21 templates, three per level band
    std::string Boss;
    Vector3 BossStartup;
    std::map<std::string, MonsterStoneTemplate> MonsterStoneRooms;

    // Client: the remaining-time panel.
    bool remainPanelShown = false;
    std::string remainTime, remainHeader;
    std::int32_t remainTimeInt = kRoomSeconds;
    bool isFinishedForClient = false;

    void Start() override;
    void AddPlayerToDungeon(Player& player, std::int32_t type);
    void PlayerKilledAMonster(Player& player);
    void DecraseMonsterStoneTime();
    void CloseMonsterStoneRoom(const std::string& name);
    void ClearMonsterFromObsZone(std::int32_t zone);
    bool HasRoom(const std::string& name) const { return MonsterStoneRooms.count(name) != 0; }
    // A zone no running room uses.
    std::int32_t FreeZone() const;

    // Template indices [first, last) of a player level.
    static std::pair<std::int32_t, std::int32_t> TemplateBand(std::int32_t level);
    // rewardExperience of a room monster and of the boss; 0 when the table is too short.
    static std::int64_t MonsterExperience(std::int32_t level, const std::vector<std::int64_t>& table);
    static std::int64_t BossExperience(std::int32_t level, const std::vector<std::int64_t>& table);

    static MonsterStone* Find();
    void ShowRemain(std::int32_t seconds, bool finished);
};

// Scales a room monster to its owner 3 s after it starts, then removes itself.
class MonsterStoneBeReadyPlayer : public Component {
public:
    Handle<MonsterBehaviour> monster;
    Handle<Player> player;
    void Start() override;
    void BeReadyForMonster();
};

namespace CursedValley {
void CmdTeleportCursedValley(Player& p);
void CmdGiveOrangeChestIfThereIsEnoughtStone(Player& p);
void MonsterStoneTimeSyncAfterOneSecond(Player& p);
}  // namespace CursedValley
