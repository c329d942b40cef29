#pragma once
// Monsters made at run time on the map server: pack rings around a point, GM spawns and named
// groups, the timed boss spawner with its areas, and the summon table of the summon item.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class MonsterBehaviour;
class NetworkServer;
class Player;

// Spawns an instantiated object for observers when a server runs (the map server's own, or
// else found through any spawned object of the scene); otherwise it just stays in the scene.
void SpawnNetworked(SceneObject& object);
// The map server's network server, set while it runs: a map with nobody on it yet (the jail
// at start) has no spawned object to find it through.
NetworkServer*& SpawnServer();

// A ring of monster packs around the spawner.
class MobEditor : public Component {
public:
    MobEditor() = default;
    explicit MobEditor(const nlohmann::json& settings);
    int32_t SpawnRange = 15;
    float RangeBias = 2;
    int32_t SlotCount = 4;
    int32_t SlotMonsterCount = 5;
    int32_t SlotOwnRange = 5;
    std::string SpawnMonster;  // template name
    bool isPvPSplitted = false;
    // What the ring made, for tests and the realm copies.
    std::vector<Handle<MonsterBehaviour>> spawned;

    void Start() override;
    void SpawnMonsters();
    void SpawnMonstersWithObs(int32_t zone);
    MonsterBehaviour* Spawn(const std::string& templateName, Vector3 position);

private:
    void Ring(bool useZone, int32_t zone);
};

class SpawnMobs : public Component {
public:
    SpawnMobs() = default;
    explicit SpawnMobs(const nlohmann::json& settings);
    struct MonsterGroup {
        std::string Parent;  // scene object whose children are hand-placed monsters
        std::string GroupID;
    };
    struct Spawnable {
        std::string templateName;
        std::string MonsterID;
    };
    std::vector<Spawnable> spawnables;
    std::vector<MonsterGroup> MonsterGroups;
    // Group names in the order they were made, with their monsters.
    std::vector<std::pair<std::string, std::vector<Handle<MonsterBehaviour>>>> SpawnedMonsters;

    // The first spawnable template whose MonsterID is id, "" when none.
    std::string TemplateFor(const std::string& id) const;
    MonsterBehaviour* Spawn(Player& player, const std::string& id);
    void SpawnBoss(Player& player, const std::string& id);
    MonsterBehaviour* SpawnBossForManager(Vector3 position, int32_t nation, const std::string& templateName,
                                          bool respawn);
    void SpawnAGroup(const std::string& name, const std::string& id, int32_t radius, int32_t count, Player& player);
    void DestroyAGroup(const std::string& name);
    std::string GroupNames() const;
    void ChangeMonsterGroupsObserverZone(const std::string& id, int32_t zone);
};

class BossSpawnArea : public Component {
public:
    BossSpawnArea() = default;
    explicit BossSpawnArea(const nlohmann::json& settings);
    float range = 10;
};

class BossManager : public Component {
public:
    BossManager() = default;
    explicit BossManager(const nlohmann::json& settings);
    SpawnMobs* spawnMobs = nullptr;
    std::vector<BossSpawnArea*> SpawnAreas;
    std::vector<std::string> spawnables;
    bool SpawnIsActive = false;
    int32_t SpawnMinMinute = 10, SpawnMaxMinute = 15;

    void StartBossTimer(int32_t minMinutes, int32_t maxMinutes);
    void StopBossTimer();

private:
    float Delay() const;
    void Schedule(const std::string& routine);
    void Run(const std::string& routine);
    MonsterBehaviour* OneBoss(int32_t nation);
};

class MonsterSummonSystem : public Component {
public:
    MonsterSummonSystem() = default;
    explicit MonsterSummonSystem(const nlohmann::json& settings);
    struct MonsterSpawnProbability {
        std::string monster;  // template name
        float spawnProbability = 0;
    };
    struct MonsterGroup {
        std::string GroupID;
        std::vector<MonsterSpawnProbability> monsters;
        bool byProbability = false;
    };
    std::vector<MonsterGroup> monsterSpawnProbabilities;
    // The summoned monsters.
    std::vector<MonsterBehaviour*> SummonMonster(const std::string& id, Player& player);
};

// Realm creation: every pack ring of the scene spawns its packs into the realm's zone.
void SpawnRingsForRealm(int32_t zone);

// The scene's spawner (tag "SpawnManager"), nullptr when none.
SpawnMobs* SceneSpawnMobs();
BossManager* SceneBossManager();

// GM command bodies (the moderation interpreter calls them with parsed arguments).
namespace SpawnCommands {
void Spawn(Player& gm, const std::string& id);
void SpawnBoss(Player& gm, const std::string& id);
void SpawnGroup(Player& gm, const std::string& name, const std::string& id, int32_t radius, int32_t count);
void DestroySpawnedGroup(const std::string& name);
// The text "getSpawnedMonstersName" sends back as a chat log line.
std::string GetSpawnedMonstersName(Player& gm);
void ChangeGroupObsZone(const std::string& group, int32_t zone);
void StartBossTimer(int32_t minMinutes, int32_t maxMinutes);
void StopBossTimer();
}  // namespace SpawnCommands

void RegisterSpawningFeature();
