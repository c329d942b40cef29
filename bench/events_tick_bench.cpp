// One bus tick of the event manager on "cz" with 2,000 players online, on the database bus
// (PostgreSQL when GAME_TEST_PG is set, else SQLite) holding the keys of 20 map servers, as a
// share of the fixed time step.
#include <benchmark/benchmark.h>

#include <chrono>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "events/event_settings.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/sql/test_database.h"
#include "server/db/shared_bus.h"

namespace {

constexpr int kPlayers = 2000;
constexpr int kServers = 20;

void BM_BusTick(benchmark::State& state) {
    const sql::Dialect dialect = sql::TestDatabase::PgAvailable() ? sql::Dialect::PostgreSQL : sql::Dialect::SQLite;
    sql::TestDatabase db(dialect);
    SharedBus::UseConnection(db.Open(), SharedBus::Store::Database);
    Engine::ResetForTests();
    Scene::LoadEmptyScene("cz");
    NetSide::serverActive = true;
    SceneObject& o = SceneObject::Create("EventManager");
    o.SetTag("EventManager");
    EventSettings& m = o.AddComponent<EventSettings>();
    for (int i = 0; i < kPlayers; ++i) {
        SceneObject& p = SceneObject::Create("player" + std::to_string(i));
        p.AddComponent<NetworkIdentity>();
        auto& player = p.AddComponent<Player>();
        player.nation = static_cast<std::uint8_t>(1 + i % 2);
        Player::AddOnline(player);
    }
    // The keys of 20 servers (six scene keys each, their readers' cursors) and the flags.
    SharedBus& bus = SharedBus::Current();
    const char* keys[] = {"_notice_onlyChat", "_pm", "_notice", "_disconnect", "_closeEnterance", "_openEnterance"};
    for (int s = 0; s < kServers; ++s) {
        std::string scene = "map" + std::to_string(s);
        for (const char* k : keys) bus.Write(scene + k, "");
        bus.TakeNew(scene + ":1", {scene + "_notice"});
    }
    for (const char* k : {"isOXOpen", "isBDWOpen", "isLunarOpen", "isLunarClosed", "pvpLimit", "czHuman"})
        bus.WriteInt(k, 0);
    FrameLoop::Step(0.02);
    m.BusStep();

    const double step = Time::fixedDeltaTime();
    double total = 0;
    for (auto _ : state) {
        bus.Write("cz_notice", "");  // a value to act on (empty: nothing to send)
        auto t0 = std::chrono::steady_clock::now();
        m.BusStep();
        m.scheduler.lastLookTime = -1;  // the check's second is new every time
        m.ControlEventsHour();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_fixed_step"] = total / static_cast<double>(state.iterations()) / step;
    NetSide::serverActive = false;
    Engine::ResetForTests();
    Player::onlinePlayers().clear();
    Player::onlinePlayersList().clear();
    SharedBus::ResetForTests();
}
BENCHMARK(BM_BusTick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
