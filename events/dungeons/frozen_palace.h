#pragma once
// The Frozen Palace: nation against nation in rooms of up to eight a side; each side kills its
// ice ladies to open its door, the juggernaut comes out, and its killer's nation (or, at the
// clock, the nation with more player kills) wins the room.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "events/dungeons/scene_points.h"
#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class MonsterBehaviour;
class Player;

class FrozenPalace : public Component {
public:
    FrozenPalace() = default;
    explicit FrozenPalace(const nlohmann::json& settings);
    static constexpr std::int32_t ObserverZonePrefix = 10000;
    static constexpr float kRunSeconds = 1200;
    static constexpr std::int32_t kRoomSize = 8;

    Vector3 TeamASpawn, TeamBSpawn, JuggernautSpawn;
    std::vector<Vector3> TeamAIceLadyPositions, TeamBIceLadyPositions;
    std::vector<Points::Box> MonstersPositions;
    std::string Juggernaut, IceLady, IceCrap;

    using Team = std::vector<Handle<Player>>;
    using Monsters = std::vector<Handle<MonsterBehaviour>>;
    std::map<std::int32_t, Team> ElfTeams, OrkTeams;
    std::map<std::int32_t, Monsters> ElfIceLadys, OrkIceLadys;
    std::map<std::int32_t, Handle<MonsterBehaviour>> Juggernauts;
    std::map<std::int32_t, std::int32_t> StageElf, StageOrk, PointElf, PointOrk;
    Monsters allMonsters;
    float EventFinishTime = 0;
    bool isEventActive = false;
    Team InLobbyPlayer;
    bool controlTimeArmed = false, resetStarted = false;
    // Client: whether each side's doors were opened.
    bool ElfDoorsOpen = false, OrkDoorsOpen = false;
    // Client: the event scoreboard as the palace fills it.
    std::int32_t scoreElf = 0, scoreOrk = 0;
    float scoreboardTime = 0;
    std::string scoreboardHeader;

    void Start() override;
    void StartEvent();
    void AddPlayerToLobby(Player& player);
    void AddPlayerToEvent(Player& player, std::int32_t ObsZone);
    void CreateRoom(std::int32_t z);
    Vector3 RandomPointInBounds(const Points::Box& box) const;
    void ControlRooms();
    void ControlTime();
    void SendMessageToRoom(std::int32_t room, const std::string& message);
    void OpenDoors(std::int32_t room, std::int32_t nation);
    void FinishRoomDelayed(std::int32_t room, std::int32_t winnerNation);
    void FinishRoom(std::int32_t room, std::int32_t winnerNation);
    void CloseRoom(std::int32_t room);
    void ResetEvent();
    void OpenDoorLocal(std::int32_t nation);
    // A kill of a player of the other nation inside the palace.
    void AddKill(Player& killer);
    // The juggernaut died: its room goes to the killer's nation.
    void JuggernautKilled(Player& killer);
    // Whether the player's side has opened its door in the player's room.
    bool SideOpen(const Player& player) const;

    static FrozenPalace* Find();
};

namespace FrozenPalaceEvents {
// Opening the entering window on a map server (scheduler code "FrozenPalace").
void FrozenPalaceStartEntering();
// On "rizador": pairs the nations' requests into rows with extraData1 9.
void FrozenPalaceEnteringSelectWhoEnters();
}  // namespace FrozenPalaceEvents
