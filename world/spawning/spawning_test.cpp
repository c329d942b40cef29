// Spawners on the manual clock: ring geometry and split zones, GM groups, the boss timer and
// the summon table's thresholds.
#include "server/db/shared_bus.h"
#include "world/spawning/spawning.h"

#include <unistd.h>

#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/prefs/prefs.h"
#include "world/world_test_fixture.h"

namespace {

// Each test starts with cleared prefs, a reset bus and the three monster templates. Tests that go
// through SpawnCommands or the summon table call Manager first, while the ring tests need no
// manager.
class SpawningTest : public WorldScene {
protected:
    void SetUp() override {
        WorldScene::SetUp();
        Prefs::UseFile(::testing::TempDir() + "spawning_prefs_" + std::to_string(getpid()) + ".db");  // one per test process
        // The file name holds just the process id, so the tests of one run share the file and an
        // earlier test's values must be cleared here.
        Prefs::DeleteAll();
        SharedBus::ResetForTests();
        SharedBus::Current().DeletePrefix("");
        // SetUp runs again for each test while registrations stay in place, hence the checks.
        // These component types must be registered before a template that lists them is spawned.
        if (!Scene::IsRegistered("NetworkIdentity")) Scene::RegisterComponent<NetworkIdentity>("NetworkIdentity");
        if (!Scene::IsRegistered("FastSync")) Scene::RegisterComponent<FastSync>("FastSync");
        if (!Scene::IsRegistered("OnlyOwnerSync")) Scene::RegisterComponent<OnlyOwnerSync>("OnlyOwnerSync");
        RegisterSpawningFeature();
        if (!Scene::IsRegistered("Monster")) RegisterWorldComponents();
        // Ring tests name a template directly, GM commands go through the MonsterID, so a template
        // carries both. Goblin, for example, is reached as "Goblin" or as "1001".
        for (auto [name, id] : {std::pair{"Goblin", "1001"}, std::pair{"Wolf", "1002"}, std::pair{"Dragon", "1005"}})
            Scene::RegisterTemplate(name, nlohmann::json{
                {"name", name},
                {"components", {{{"type", "NetworkIdentity"}}, {{"type", "FastSync"}}, {{"type", "OnlyOwnerSync"}},
                                {{"type", "Monster"}, {"MonsterID", id}, {"skills", {"monster_attack"}}}}}});
    }
    void TearDown() override {
        Prefs::Close();
        WorldScene::TearDown();
    }
    // Matches part of the object name and scans the scene afresh on each call, so a result taken
    // before a destroy must not be used after it.
    static std::vector<MonsterBehaviour*> Monsters(const std::string& name) {
        std::vector<MonsterBehaviour*> out;
        for (MonsterBehaviour* m : Scene::FindComponents<MonsterBehaviour>())
            if (m->sceneObject().name().find(name) != std::string::npos) out.push_back(m);
        return out;
    }
    // Builds one object with spawner, boss manager and summon table, tagged so the scene lookups
    // find it. Dragon is left out of the spawner's own list and given to the boss manager alone,
    // so a Dragon in the scene can't come from a GM group. The extra JSON fills the summon table.
    SpawnMobs& Manager(const std::string& extra = "{}") {
        SceneObject& o = SceneObject::Create("SpawnManager");
        o.SetTag("SpawnManager");
        nlohmann::json j = nlohmann::json::parse(R"({"spawnables":[{"template":"Goblin","MonsterID":"1001"},
            {"template":"Wolf","MonsterID":"1002"}]})");
        auto& s = o.AddComponent<SpawnMobs>(j);
        o.AddComponent<BossManager>(nlohmann::json{{"spawnables", {"Dragon"}}});
        o.AddComponent<MonsterSummonSystem>(nlohmann::json::parse(extra));
        return s;
    }
};

TEST_F(SpawningTest, RingPacksSitOnTheCircleFromThePlusXAxis) {
    SceneObject& o = SceneObject::Create("Ring");
    o.transform().SetPosition({10, 0, 20});
    auto& ring = o.AddComponent<MobEditor>(nlohmann::json{
        {"SlotCount", 4}, {"SpawnRange", 15}, {"RangeBias", 2}, {"SlotMonsterCount", 1}, {"SlotOwnRange", 0},
        {"SpawnMonster", "Goblin"}});
    ring.SpawnMonsters();
    ASSERT_EQ(ring.spawned.size(), 4u);
    // With range 15 and bias 2 the radius is 15 / 2 = 7.5, and four slots lie 90 degrees apart: x
    // is 10 + 7.5 = 17.5 for the first pack, z is 20 + 7.5 = 27.5 for the second. SlotOwnRange 0
    // takes away the scatter inside a pack, so exact positions can be compared.
    const Vector3 want[] = {{17.5f, 0, 20}, {10, 0, 27.5f}, {2.5f, 0, 20}, {10, 0, 12.5f}};
    for (size_t i = 0; i < 4; ++i) {
        Vector3 at = ring.spawned[i].Get()->position();
        EXPECT_NEAR(at.x, want[i].x, 1e-4) << i;
        EXPECT_NEAR(at.z, want[i].z, 1e-4) << i;
        EXPECT_EQ(ring.spawned[i].Get()->ObserverZone(), 0);
    }
    // The ring waits 10 s after its start on a server.
    SceneObject& later = SceneObject::Create("Later");
    auto& timed = later.AddComponent<MobEditor>(nlohmann::json{{"SlotCount", 2}, {"SlotMonsterCount", 1}, {"SpawnMonster", "Wolf"}});
    // 450 frames of 0.02 s make 9 s and 60 more make 10.2 s, so the two checks lie on either side
    // of the wait. Nothing here calls SpawnMonsters on this ring; its own Start has to.
    FrameLoop::StepFrames(450, 0.02);
    EXPECT_TRUE(timed.spawned.empty());
    FrameLoop::StepFrames(60, 0.02);
    EXPECT_EQ(timed.spawned.size(), 2u);
}

TEST_F(SpawningTest, SplitRingsTwinEveryMonsterIntoTheNextZone) {
    struct Case {
        bool realm;
        int32_t zone;
        std::multiset<int32_t> zones;
    };
    // Two slots with one monster each give four once twinned. Outside a realm the pair uses zones
    // 1 and 2, in realm z it uses z and z + 1. Realm 0 expects 0 and 1, which shows that the call
    // decides and not a zone of 0.
    for (const Case& c : {Case{false, 0, {1, 1, 2, 2}}, Case{true, 3, {3, 3, 4, 4}}, Case{true, 0, {0, 0, 1, 1}}}) {
        SceneObject& o = SceneObject::Create("Split");
        auto& ring = o.AddComponent<MobEditor>(nlohmann::json{
            {"SlotCount", 2}, {"SlotMonsterCount", 1}, {"SpawnMonster", "Goblin"}, {"isPvPSplitted", true}});
        if (c.realm) ring.SpawnMonstersWithObs(c.zone);
        else ring.SpawnMonsters();
        std::multiset<int32_t> zones;
        for (auto& h : ring.spawned) zones.insert(h.Get()->ObserverZone());
        EXPECT_EQ(zones, c.zones) << c.zone;
        // Removed at once, so neither the next case nor SpawnRingsForRealm below meets an old
        // split ring.
        Scene::DestroyImmediate(o);
    }
    // A new realm gets packs from every ring of the scene.
    SceneObject& plain = SceneObject::Create("Plain");
    auto& ring = plain.AddComponent<MobEditor>(nlohmann::json{{"SlotCount", 3}, {"SlotMonsterCount", 1}, {"SpawnMonster", "Wolf"}});
    // This ring is not split, so its three slots give three monsters, all in zone 4 with no twins
    // in zone 5.
    SpawnRingsForRealm(4);
    ASSERT_EQ(ring.spawned.size(), 3u);
    for (auto& h : ring.spawned) EXPECT_EQ(h.Get()->ObserverZone(), 4);
}

TEST_F(SpawningTest, NamedGroupsAndTheirNames) {
    SpawnMobs& s = Manager();
    Player& gm = MakePlayer("Gm");
    EXPECT_EQ(SpawnCommands::GetSpawnedMonstersName(gm), "");
    SpawnCommands::SpawnGroup(gm, "a", "1001", 5, 3);
    SpawnCommands::SpawnGroup(gm, "b", "1002", 5, 1);
    // The name is taken, so the call must end before it spawns: Wolf stays at the 1 from group b
    // instead of growing to 5.
    SpawnCommands::SpawnGroup(gm, "a", "1002", 5, 4);
    EXPECT_EQ(logs_.back(), "Gm Already have a group named.");
    EXPECT_EQ(Monsters("Goblin").size(), 3u);
    EXPECT_EQ(Monsters("Wolf").size(), 1u);
    for (MonsterBehaviour* m : Monsters("Goblin")) {
        // The radius of 5 bounds the sideways offset, and the height stays at 0, so the scatter is
        // flat.
        EXPECT_LE(std::fabs(m->position().x), 5.0f);
        EXPECT_EQ(m->position().y, 0.0f);
    }
    EXPECT_EQ(s.GroupNames(), "\n-a(3)\n-b(1)");
    SpawnCommands::DestroySpawnedGroup("a");
    // One frame passes before the scene is scanned, so a destroy that waits for the end of the
    // frame has taken effect.
    FrameLoop::Step(0.02);
    EXPECT_TRUE(Monsters("Goblin").empty());
    EXPECT_EQ(s.GroupNames(), "\n-b(1)");
    SpawnCommands::SpawnGroup(gm, "none", "9999", 5, 2);  // no template: nothing, no name taken
    EXPECT_EQ(s.GroupNames(), "\n-b(1)");
}

TEST_F(SpawningTest, SpawnBossAnnouncesEvenWhenNoTemplateMatches) {
    Manager();
    Player& gm = MakePlayer("Gm");
    NetSide::sceneName = "zerararo";
    SpawnCommands::SpawnBoss(gm, "9999");
    EXPECT_EQ(SharedBus::Current().Read("cz_notice_onlyChat"), "A Special Monster has Spawned in Zerararo Castle");
    EXPECT_EQ(SharedBus::Current().Read("rizador_notice_onlyChat"), "A Special Monster has Spawned in Zerararo Castle");
    EXPECT_TRUE(Monsters("Wolf").empty());
    NetSide::sceneName = "vuvoda";
    // The same two bus keys are written again, so these reads also prove that the newer notice
    // replaced the castle one.
    SpawnCommands::SpawnBoss(gm, "1002");
    EXPECT_EQ(SharedBus::Current().Read("cz_notice_onlyChat"), "A Special Monster has Spawned in Vuvoda");
    EXPECT_EQ(SharedBus::Current().Read("rizador_notice_onlyChat"), "A Special Monster has Spawned in Vuvoda");
    EXPECT_EQ(Monsters("Wolf").size(), 1u);
}

TEST_F(SpawningTest, BossTimerOnVuvodaFiresFiveBossesAtEachDelayUntilStopped) {
    NetSide::sceneName = "vuvoda";
    Manager();
    // The centres are 50 apart and the range is 10, so the two discs can't overlap and a boss
    // within 10 of the nearer centre lies inside an area.
    for (Vector3 p : {Vector3{0, 0, 0}, Vector3{50, 0, 0}}) {
        SceneObject& a = SceneObject::Create("Area");
        a.SetTag("BossSpawnArea");
        a.transform().SetPosition(p);
        a.AddComponent<BossSpawnArea>(nlohmann::json{{"range", 10}});
    }
    // Equal bounds remove the randomness: 5 minutes are 300 s. After 299 one-second frames nothing
    // may exist, and 2 frames later the first five must.
    SpawnCommands::StartBossTimer(5, 5);
    FrameLoop::StepFrames(299, 1.0);
    EXPECT_TRUE(Monsters("Dragon").empty());
    FrameLoop::StepFrames(2, 1.0);
    ASSERT_EQ(Monsters("Dragon").size(), 5u);
    for (MonsterBehaviour* m : Monsters("Dragon")) {
        EXPECT_FALSE(m->respawn);
        float dA = Vector3::Distance(m->position(), {0, 0, 0}), dB = Vector3::Distance(m->position(), {50, 0, 0});
        EXPECT_LE(std::min(dA, dB), 10.0f);
    }
    for (const char* map : {"rizador", "zerararo", "emc", "vuvoda"})
        EXPECT_EQ(SharedBus::Current().Read(std::string(map) + "_notice_onlyChat"), "Özel bir yaratık Burakuru haritasında ortaya çıktı.");
    // The timer has to arm itself again after firing, so another 300 s bring the total from 5 to
    // 10.
    FrameLoop::StepFrames(300, 1.0);
    EXPECT_EQ(Monsters("Dragon").size(), 10u);
    SpawnCommands::StopBossTimer();
    // 700 s would hold two more rounds of 300 s, so an unchanged count shows that the stop also
    // ended the repetition.
    FrameLoop::StepFrames(700, 1.0);
    EXPECT_EQ(Monsters("Dragon").size(), 10u);

    // A drawn delay lies between min and max minutes (the last second excluded).
    for (uint32_t seed : {1u, 2u, 3u}) {
        // The seed is set before the timer starts, because the delay is drawn from the random
        // source.
        Random::Seed(seed);
        for (MonsterBehaviour* m : Monsters("Dragon")) Scene::DestroyImmediate(m->sceneObject());
        SceneBossManager()->StartBossTimer(10, 15);
        // 10 to 15 minutes are 600 to 900 s. Nothing may appear by 599 s, and by 900 s one round
        // must have fired. A second round needs at least 600 s more, so the count is exactly 5.
        FrameLoop::StepFrames(599, 1.0);
        EXPECT_TRUE(Monsters("Dragon").empty());
        FrameLoop::StepFrames(301, 1.0);
        EXPECT_EQ(Monsters("Dragon").size(), 5u) << seed;
        SceneBossManager()->StopBossTimer();
    }
}

TEST_F(SpawningTest, SummonThresholdsAreComparedWithOneRoll) {
    Manager(R"({"monsterSpawnProbabilities":[
        {"GroupID":"rising","byProbability":true,"monsters":[{"monster":"Goblin","spawnProbability":0.1},
            {"monster":"Wolf","spawnProbability":0.4},{"monster":"Dragon","spawnProbability":1.0}]},
        {"GroupID":"falling","byProbability":true,"monsters":[{"monster":"Goblin","spawnProbability":0.5},
            {"monster":"Wolf","spawnProbability":0.3}]},
        {"GroupID":"all","byProbability":false,"monsters":[{"monster":"Goblin"},{"monster":"Wolf"}]}]})");
    auto* summon = Scene::FindComponent<MonsterSummonSystem>();
    Player& p = MakePlayer("Summoner");
    std::map<std::string, int> rising, falling;
    int nothing = 0;
    for (int i = 0; i < 300; ++i) {
        auto r = summon->SummonMonster("rising", p);
        ASSERT_EQ(r.size(), 1u);
        ++rising[r[0]->sceneObject().name()];
        auto f = summon->SummonMonster("falling", p);
        if (f.empty()) ++nothing;
        else ++falling[f[0]->sceneObject().name()];
    }
    // One roll is held against the thresholds in list order, so they act as running totals: below
    // 0.1 gives Goblin, 0.1 to 0.4 Wolf, the rest Dragon. Over 300 rolls that is about 30, 90 and
    // 180, and the checks leave wide room around these.
    EXPECT_GT(rising["Goblin"], 10);
    EXPECT_GT(rising["Wolf"], rising["Goblin"]);
    EXPECT_GT(rising["Dragon"], rising["Wolf"]);
    // A roll of 0.2 already stops at Goblin, and a roll of 0.6 is above both thresholds, so Wolf
    // has no range left. About half of the 300 rolls give nothing.
    EXPECT_EQ(falling.count("Wolf"), 0u) << "0.3 after 0.5 never wins";
    EXPECT_GT(nothing, 100) << "a roll of 0.5 or more spawns nothing";
    // Without byProbability the whole list is spawned and no threshold is needed, so the entries
    // omit it.
    EXPECT_EQ(summon->SummonMonster("all", p).size(), 2u);
    EXPECT_TRUE(summon->SummonMonster("unknown", p).empty());
}

}  // namespace
