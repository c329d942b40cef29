#pragma once
// The Dungeon of Fellowship, the clan dungeon: one room per clan with six waves through four
// gates, a hunt for the chest with the putrid key, the key gate and the exit gate that pays
// the clan. On the client: the doors, the scroll and the blades.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"
#include "platform/physics/collider.h"

class MonsterBehaviour;
class Player;

struct ClanRoom {
    float DungeonEndTime = 0;
    std::int32_t RoomZone = 0;
    std::int32_t stage = 1;
    std::int32_t Stage1Wave = 0;
    float Stage1NextWaveTime = 0;
    std::int32_t Stage1InWave = 0;
    float Stage1NextInWaveTime = 0;
    bool Stage1DoorOpened = false;
    bool Stage3DoorOpened = false;
};

class DungeonOfFellowship : public Component {
public:
    DungeonOfFellowship() = default;
    explicit DungeonOfFellowship(const nlohmann::json& settings);
    static constexpr float kRoomSeconds = 1600;
    struct WaveStep {
        std::int32_t steps;
        std::vector<std::int32_t> templates;
    };
    static const std::vector<WaveStep>& Waves();

    Vector3 startPosition, monsterZoneCenter;
    std::map<std::string, ClanRoom> Rooms;
    std::map<std::string, std::vector<Handle<Player>>> RoomPlayers;
    std::vector<Vector3> Stage1Positions;
    std::vector<std::string> Stage1Monsters;
    std::string Stage1TreasureChest;
    std::map<std::string, std::vector<Handle<MonsterBehaviour>>> Stage1MonstersList;
    std::string Stage2PositionsRoot;
    std::vector<Vector3> Stage2Positions;
    std::string Stage2Chest;
    std::map<std::string, std::vector<Handle<MonsterBehaviour>>> Stage2MonstersList;
    // Client stand-ins: names of the door objects, the scroll and the five blades.
    std::vector<std::string> doors, bicaklar;
    std::string scrool;
    std::vector<bool> doorOpen;
    std::int32_t currentBicak = 0;

    void Start() override;
    void AddPlayerToEvent(Player& player);
    void ControlRooms();
    void SpawnMonsterAt4Gate(const std::string& templateName, std::int32_t zone, const std::string& clan, bool moveAtStart);
    void NoticeRoomPlayers(const std::string& clan, const std::string& key);
    void EnteredGate(Player& player);
    void FinishDungeon(Player& player);
    void CloseRoom(const std::string& clan);
    // Client.
    void OpenDoor(std::int32_t index);
    void ShowNextBicak();
    void KillPlayer();

private:
    void EndWave(const std::string& clan, ClanRoom& room, float now);
    void StartStage2(const std::string& clan, ClanRoom& room);
};

class DoFStage2Gate : public Component, public PhysicsMessages {
public:
    DoFStage2Gate() = default;
    explicit DoFStage2Gate(const nlohmann::json& settings);
    DungeonOfFellowship* Dof = nullptr;
    bool Stage3 = false;
    void OnTriggerEnter(Collider& other) override;
};

class DoFBlades : public Component, public PhysicsMessages {
public:
    DungeonOfFellowship* Dof = nullptr;
    void OnTriggerEnter(Collider& other) override;
};

namespace FellowshipCalls {
void CmdTeleportClanDungeon(Player& p);
void TeleportClanDungeon(Player& p);
// One server of several wins a clan's day; false when another already has it.
bool ClaimClanDay(const std::string& clan);
}  // namespace FellowshipCalls
