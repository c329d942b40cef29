// The master at production settings: game-list answers with 1,000 registered game servers, and a
// matchmaking poll over 10,000 queued users.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "chat/halvex/game_registry.h"
#include "chat/halvex/halvex_components.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/master_login.h"
#include "chat/halvex/master_spawner.h"
#include "chat/halvex/matchmaking.h"
#include "platform/engine/engine.h"

namespace {

// Sets up a master for one benchmark and resets the engine when it goes out of scope. The pointers
// refer to components the scene owns, so they must not be used after that.
struct MasterScene {
    Halvex::ServerGameManager* games = nullptr;
    Halvex::ServerMatchMaking* match = nullptr;
    Halvex::MasterSpawner* spawner = nullptr;
    // The reset comes first, so that the component types and the empty scene are set up on a clean
    // engine.
    MasterScene() {
        Engine::ResetForTests();
        Halvex::RegisterHalvexComponents();
        Scene::LoadEmptyScene("bench");
        SceneObject& o = SceneObject::Create("master");
        auto& t = o.AddComponent<Halvex::HalvexTransport>();
        t.port = 0;
        t.address = "127.0.0.1";
        o.AddComponent<Halvex::HalvexServer>(nlohmann::json{{"DontDestroy", false}});
        o.AddComponent<Halvex::ModuleManager>();
        o.AddComponent<Halvex::ServerAuthentication>();
        spawner = &o.AddComponent<Halvex::MasterSpawner>();
        games = &o.AddComponent<Halvex::ServerGameManager>();
        match = &o.AddComponent<Halvex::ServerMatchMaking>();
        // Two frames let the components start before a benchmark fills their lists directly.
        FrameLoop::Step(0.02);
        FrameLoop::Step(0.02);
    }
    ~MasterScene() { Engine::ResetForTests(); }
};

void BM_GameListWith1000Servers(benchmark::State& state) {
    MasterScene m;
    // The ports run from 7777 to 8776, inside 16 bits, and four servers share each address. The
    // last value stays between 0 and 49.
    for (int i = 0; i < 1000; ++i)
        m.games->registeredGameServers.push_back(
            {"10.0.0." + std::to_string(i % 250), static_cast<std::uint16_t>(7777 + i), "game-" + std::to_string(i), i,
             "SuperAwesomeGame", 50, 0, i % 50});
    for (auto _ : state) {
        // Each pass builds the answer anew from the full list and serialises it; nothing is sent,
        // so the network has no part in the figure.
        Halvex::GameListMsg answer;
        answer.Load(m.games->registeredGameServers);
        benchmark::DoNotOptimize(Halvex::WriteFrame(answer, 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameListWith1000Servers)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void BM_MatchmakingPollOver10000Users(benchmark::State& state) {
    MasterScene m;
    // Added once and kept through all iterations, unlike the queue and the matches.
    m.spawner->registeredSpawners.push_back({"", 999999, 5, 0});
    for (auto _ : state) {
        // A poll can change both lists, so each pass starts again from no matches and 10,000
        // users. The refill is kept out of the time.
        state.PauseTiming();
        m.match->matchList.clear();
        m.match->playerQueue.clear();
        for (int i = 0; i < 10000; ++i) m.match->playerQueue.push_back({"user-" + std::to_string(i), "player", i, false});
        state.ResumeTiming();
        // Called directly, so one iteration is exactly one poll and does not depend on a timer.
        m.match->InvokedUpdate();
    }
}
BENCHMARK(BM_MatchmakingPollOver10000Users)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
