#pragma once
// The dungeon map ("dungeons", zone 7): the router that places an arriving player in its
// area (jail, Cursed Valley, Path of Truth, the clan dungeon, the Frozen Palace lobby), the
// jail, and the client's dungeon panel. The areas share the map and keep apart by observer
// zones.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"
#include "server/db/database_characters.h"

class DungeonOfFellowship;
class FrozenPalace;
class MonsterBehaviour;
class MonsterStone;
class PathOfTruth;
class Player;
class SceneObject;

class JailManager : public Component {
public:
    JailManager() = default;
    explicit JailManager(const nlohmann::json& settings);
    Vector3 center;
    std::vector<std::string> monsters;  // templates; ten copies of each
    std::vector<Handle<MonsterBehaviour>> spawned;

    void Start() override;
    bool IsInJail(Player& player);
    void SpawnMonsters();
    MonsterBehaviour* Spawn(const std::string& templateName, Vector3 position);
};

class DungeonsManager : public Component {
public:
    DungeonsManager() = default;
    explicit DungeonsManager(const nlohmann::json& settings);
    MonsterStone* monsterStone = nullptr;
    PathOfTruth* pathOfTruth = nullptr;
    DungeonOfFellowship* dungeonOfFellowship = nullptr;
    FrozenPalace* frozenPalace = nullptr;
    JailManager* jail = nullptr;
    Vector3 LobbyPosition;
    Vector3 lobbyPositionAnchored;

    static DungeonsManager* Find();
    void Awake() override;
    void Start() override;

    void IsInDungeon(Player& player);
    void AddPlayerToLobby(Player& player);
    void TeleportPlayerDelayed(Player& player, Vector3 position);

private:
    void FindAreas();
    void RejoinCursedValley(Player& player);
};

// Client: the dungeon panel with three tabs (clan dungeon, Cursed Valley, Path of Truth).
class DungeonManagerUI : public Component {
public:
    std::vector<SceneObject*> seperators, Tabs;
    void SelectTab(std::int32_t index);
    void StartDungeon(std::int32_t index);
};

// The player's `start` point (respawn and town).
Vector3& StartPointOf(Player& player);

// The networked templates the dungeon map spawns at run time, by asset id (the client's spawn
// handlers).
const std::vector<std::pair<std::uint32_t, std::string>>& DungeonSpawnTemplates();

// Binds the dungeon map's components, remote calls, event codes and GM words.
// recordOf builds a character's row for the entry saves; setMapPvp sets the client's PvP flag.
void RegisterDungeonsFeature(std::function<CharacterRecord(const Player&)> recordOf = {},
                             std::function<void(bool)> setMapPvp = {});
