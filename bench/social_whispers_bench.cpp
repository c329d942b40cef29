// Whispers among 500 players of one map server, each with its audit row in LOGS_PM, on
// SQLite and (when GAME_TEST_PG is set) PostgreSQL: one server frame with the whispers that
// fall into it, as a share of the fixed time step, at 100 and at 1,000 whispers per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "social/social_feature.h"
#include "social/whispers.h"

namespace {

// Serves both as the number of players spawned and as the bound of the random picks, so the two
// stay in step when it changes.
constexpr int kPlayers = 500;

// Nothing here spawns the object over a network, so OnStartServer is called by hand, once all the
// components are in place.
Player& Spawn(const std::string& name) {
    SceneObject& o = SceneObject::Create(name);
    o.AddComponent<NetworkIdentity>();
    o.AddComponent<FastSync>();
    o.AddComponent<OnlyOwnerSync>();
    auto& p = o.AddComponent<Player>();
    o.AddComponent<PlayerScripts>();
    p.OnStartServer();
    return p;
}

void BM_WhisperFrame(benchmark::State& state) {
    const bool pg = state.range(0) == 1;
    const int perSecond = static_cast<int>(state.range(1));
    // Checked before any global state is touched, so this early return has nothing to undo.
    if (pg && !sql::TestDatabase::PgAvailable()) {
        state.SkipWithError("GAME_TEST_PG is not set");
        return;
    }
    sql::TestDatabase db(pg ? sql::Dialect::PostgreSQL : sql::Dialect::SQLite);
    Database::Open(db.Open(), true);
    Engine::ResetForTests();
    NetSide::serverActive = true;
    NetSide::sceneName = "cz";
    RegisterSocialFeature();
    // Sends the entities' log calls to the open database, so that the cost of writing those rows
    // is part of the measurement.
    EntityHooks::Current().InsertLog = [](const std::string& a, const std::string& b, const std::string& kind,
                                          const std::string& id, const std::string& name, int64_t money) {
        Database::InsertLog(a, b, kind, id, name, money);
    };
    std::vector<Player*> players;
    for (int i = 0; i < kPlayers; ++i) players.push_back(&Spawn("player" + std::to_string(i)));
    const double step = Time::fixedDeltaTime();
    FrameLoop::Step(step);
    // Whispers per frame, the remainder carried so that the rate holds on average.
    const double perFrame = perSecond * step;
    // With a step of 0.02 s, 100 whispers per second make 2 per frame and 1,000 make 20. A rate of
    // 1.5 per frame would send 1, 2, 1, 2, the half being carried over.
    double owed = 0;
    const std::string text = "are you coming to the arena tonight? we need one more healer";
    // total covers the whole frame, inWhispers only the commands within it; both are in seconds.
    double total = 0, inWhispers = 0;
    int64_t whispers = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        owed += perFrame;
        for (; owed >= 1; owed -= 1, ++whispers) {
            // Sender and receiver are drawn independently, so a player may now and then whisper to
            // itself.
            Player& from = *players[static_cast<size_t>(Random::Range(0, kPlayers))];
            Player& to = *players[static_cast<size_t>(Random::Range(0, kPlayers))];
            Whispers::CmdSendWhisper(from, text, from.entityName(), to.entityName());
        }
        // Splits the frame: work done inside the commands counts towards ms_per_whisper, while
        // anything left for the frame step shows only in the share.
        auto t1 = std::chrono::steady_clock::now();
        inWhispers += std::chrono::duration<double>(t1 - t0).count();
        FrameLoop::Step(step);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_fixed_step"] = total / static_cast<double>(state.iterations()) / step;
    // A very short run at a low rate may send no whisper at all, and the division must then be
    // left out.
    if (whispers > 0) state.counters["ms_per_whisper"] = inWhispers * 1000.0 / static_cast<double>(whispers);
    // The hooks and the server flag are static and would leak into the next of the four runs. The
    // database is reset last, while db, a local of this function, is still alive.
    NetSide::serverActive = false;
    Engine::ResetForTests();
    SocialHooks::ResetForTests();
    EntityHooks::ResetForTests();
    Database::Reset();
}
BENCHMARK(BM_WhisperFrame)
    ->ArgNames({"postgresql", "per_second"})
    ->Args({0, 100})
    ->Args({0, 1000})
    ->Args({1, 100})
    ->Args({1, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
