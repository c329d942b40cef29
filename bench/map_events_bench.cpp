// The map events at production sizes, each as a share of the fixed time step: the physics
// step of 500 players walking through the duel arena's area volumes, and the temple's tick that
// releases a wave of 100 monsters (the last wave's 100 going) among 121 entrants.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_players.h"
#include "entities/entity_settings.h"
#include "entities/player_combat.h"
#include "events/map_events/arena_areas.h"
#include "events/map_events/map_events.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "world/monster_behaviour.h"

namespace {

// Times two map events in a world built by hand. Each benchmark makes a MapServer, which opens a
// test database, loads an empty scene and spawns the players, and then adds its own volumes or
// temple. Only the work between two clock reads is summed, and Report turns the sum into a share
// of the fixed step. The engine, database, log sink and online lists are process-wide, so one
// MapServer must be gone before the next is made.
struct MapServer {
    sql::TestDatabase db{sql::Dialect::SQLite};
    Log::Sink saved;
    std::vector<Player*> players;

    explicit MapServer(int count) {
        // Swallows log output so that writing it does not weigh on the timings; the sink it
        // replaces is kept for the destructor to put back.
        saved = Log::SetSink([](LogLevel, const std::string&) {});
        Engine::ResetForTests();
        Physics::RegisterComponents();
        if (!Scene::IsRegistered("Monster")) RegisterWorldComponents();
        RegisterMapEventsFeature();
        Database::Open(db.Open(), true);
        Scene::LoadEmptyScene("rizador");
        NetSide::serverActive = true;
        NetSide::sceneName = "rizador";
        for (int i = 0; i < count; ++i) {
            Player& p = SpawnBenchPlayer("p" + std::to_string(i), 1000000);
            p.sceneObject().AddComponent<CapsuleCollider>();
            players.push_back(&p);
        }
        FrameLoop::Step(0.02);
    }
    ~MapServer() {
        NetSide::serverActive = false;
        // The online lists are static and would carry this run's players into the next MapServer.
        Player::onlinePlayers().clear();
        Player::onlinePlayersList().clear();
        Engine::ResetForTests();
        Database::Reset();
        Log::SetSink(saved);
    }
};

// Takes the sum over all iterations: 0.5 s over 100 iterations is 5 ms each, which at a step of
// 0.02 s gives 0.25, a fraction and not a percentage.
void Report(benchmark::State& state, double seconds) {
    state.counters["share_of_fixed_step"] = seconds / static_cast<double>(state.iterations()) / Time::fixedDeltaTime();
}

// The duel arena's volumes as the shipped "rizador" places them.
void ArenaVolumes() {
    struct Volume {
        const char* name;
        Vector3 at, size;
        int kind;
    } volumes[] = {
        {"ArenaFight", {80, 0, 125}, {24, 10, 14}, 0},        {"ArenaSafeEntrance", {113, 0, 77.5f}, {4, 10, 3}, 2},
        {"ArenaSpectators", {80, 0, 115}, {10, 10, 4}, 6},     {"ArenaNationalBonus", {100, 0, 142}, {10, 10, 10}, 7},
        {"ArenaTeleportArrival", {60, 0, 140}, {10, 10, 10}, 8},
    };
    for (const Volume& v : volumes) {
        SceneObject& o = SceneObject::Create(v.name);
        o.transform().SetPosition(v.at);
        o.AddComponent<BoxCollider>(nlohmann::json{{"isTrigger", true}, {"size", {v.size.x, v.size.y, v.size.z}}});
        o.AddComponent<ArenaEnter>(nlohmann::json{{"area", v.kind}});
    }
}

void BM_ArenaVolumes500MovingPlayers(benchmark::State& state) {
    MapServer s(500);
    ArenaVolumes();
    // Each walks its own lane across the arena and back, so that players keep entering and
    // leaving the volumes.
    for (std::size_t i = 0; i < s.players.size(); ++i)
        s.players[i]->transform().SetPosition({50.0f + static_cast<float>(i % 50), 0, 100.0f + static_cast<float>(i / 10)});
    FrameLoop::Step(0.02);
    int frame = 0;
    double total = 0;
    for (auto _ : state) {
        // 40 frames one way, then 40 back: 40 x 0.25 is 10 units, so a player starting at x = 50
        // turns at 60 and is home after 80 frames.
        const float dx = (frame++ / 40) % 2 == 0 ? 0.25f : -0.25f;
        for (Player* p : s.players) {
            Vector3 at = p->transform().position();
            p->transform().SetPosition({at.x + dx, at.y, at.z});
        }
        // The clock starts after the moves, so the reported share holds the physics step alone,
        // while the library's own time also includes moving 500 transforms.
        auto t0 = std::chrono::steady_clock::now();
        Physics::Simulate();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total);
}
BENCHMARK(BM_ArenaVolumes500MovingPlayers)->Unit(benchmark::kMicrosecond);

void BM_TempleWaveOf100Among121(benchmark::State& state) {
    MapServer s(121);
    Scene::RegisterTemplate("TempleMob", nlohmann::json{
        {"name", "TempleMob"},
        {"components", {{{"type", "NetworkIdentity"}}, {{"type", "FastSync"}}, {{"type", "OnlyOwnerSync"}},
                        {{"type", "Monster"}, {"MonsterID", "1001"}, {"skills", {"monster_attack"}}}}}});
    SceneObject& o = SceneObject::Create("ForgottenTemple");
    auto& t = o.AddComponent<ForgottenTemple>(nlohmann::json{
        {"forgottenTempleMinLevel", 1}, {"forgottenTempleStartPos", {60, 0, 130}}, {"ForgottenTempleCenter", {70, 0, 140}},
        {"ForgottenTempleSteps", {{{"step", 1}, {"StepMonster", "TempleMob"}, {"MonsterCount", 100}, {"TimeCount", 600}}}}});
    FrameLoop::Step(0.02);
    t.OpenForgottenTemple();
    for (Player* p : s.players) t.EnterForgottenTemple(*p);
    double total = 0;
    for (auto _ : state) {
        // The wave comes again: its release, the last wave's removal and a kill for each entrant.
        t.ForgottenTempleCount = 600;
        // The step's TimeCount is 600, so setting the count back to 600 and clearing this flag
        // makes the same step due again; otherwise later iterations would time a tick without a
        // wave.
        t.ForgottenTempleSteps[0].stepped = false;
        auto t0 = std::chrono::steady_clock::now();
        t.DecraseFTCount();
        // Called through the hook once per entrant, 121 calls for a wave of 100; no monster is
        // fought here.
        for (Player* p : s.players) CombatHooks::Current().FTKillCount(*p);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Pauses only the library's time; total already stopped growing at the line above.
        state.PauseTiming();
        FrameLoop::Step(0.02);  // the removed wave leaves the scene at the frame's end
        state.ResumeTiming();
    }
    Report(state, total);
}
BENCHMARK(BM_TempleWaveOf100Among121)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
