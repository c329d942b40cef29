// The event map with 500 war players on 127.0.0.1: this process runs the map server, a forked
// child holds the 500 client connections and drains them. Each as a share of the fixed time
// step, the frame that sends what it queued included: the monument's scoring of the border
// defence war (half the players at the monument, every zone's score sent to its players), a
// kill's score broadcast to its zone, and the Lunar War's score sync to every player.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clients.h"
#include "chat/chat.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "events/event_settings.h"
#include "events/wars/wars.h"
#include "net/fast_sync.h"
#include "net/network_client.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/sql/test_database.h"
#include "server/db/shared_bus.h"

namespace {

constexpr int kPlayers = 500;

struct EventMap {
    sql::TestDatabase db{sql::Dialect::SQLite};
    NetworkServer server;
    std::vector<Player*> players;
    Wars* wars = nullptr;
    pid_t child = -1;

    EventMap() {
        Engine::ResetForTests();
        Log::SetSink([](LogLevel, const std::string&) {});
        SharedBus::UseConnection(db.Open(), SharedBus::Store::Database);
        Scene::LoadEmptyScene("event");
        NetSide::serverActive = true;
        NetSide::sceneName = "event";
        RegisterWarsFeature();
        for (const auto& [name, at] : {std::pair<const char*, Vector3>{"BDWHumanStart", {60, 0, 40}},
                                       {"BDWVazezStart", {180, 0, 40}}, {"BDWCenter", {120, 0, 40}},
                                       {"LunarHumanStart", {60, 0, 130}}, {"LunarVazezStart", {180, 0, 130}}})
            SceneObject::Create(name).transform().SetPosition(at);
        SceneObject& o = SceneObject::Create("EventManager");
        o.SetTag("EventManager");
        EventSettings& m = o.AddComponent<EventSettings>();
        wars = &Wars::Of(m);
        server.AttachToFrameLoop();
        uint16_t port = server.Listen(0, "127.0.0.1");
        server.OnReady = [this](NetworkConnectionToClient& c) {
            if (c.identity) return;
            SceneObject& p = SceneObject::Create("player" + std::to_string(players.size()));
            p.SetTag("Player");
            p.AddComponent<NetworkIdentity>().assetId = 101;
            p.AddComponent<FastSync>();
            p.AddComponent<OnlyOwnerSync>();
            auto& player = p.AddComponent<Player>();
            p.AddComponent<PlayerScripts>();
            p.AddComponent<Chat>();
            player.level = 70;
            player.nation = static_cast<std::uint8_t>(1 + players.size() % 2);
            server.AddPlayerForConnection(c, p);
            Player::AddOnline(player);
            players.push_back(&player);
        };
        child = ForkBenchClientsAndWait(port, kPlayers, [this] { return static_cast<int>(players.size()); });
        // Everyone placed in the running war: zones of seven per nation, every other player at
        // the monument; and everyone admitted to the Lunar War.
        m.bdw.BDWOpen = true;
        wars->StartBDWServer();
        for (std::size_t i = 0; i < players.size(); ++i) {
            Player& p = *players[i];
            wars->PlaceInBDW(p);
            if (i % 2 == 0) p.transform().SetPosition(Vector3{120, 0, 44});
            p.SetHealth(1000);
        }
        wars->StartBdwForPlayers();
        wars->StartLunarWar();
        for (Player* p : players) wars->AddPlayerToLunarWar(*p);
        for (int i = 0; i < 50; ++i) FrameLoop::Step(0.02);
    }
    ~EventMap() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        Player::onlinePlayers().clear();
        Player::onlinePlayersList().clear();
        server.Shutdown();
        NetSide::serverActive = false;
        Engine::ResetForTests();
        SharedBus::ResetForTests();
    }
};

std::unique_ptr<EventMap>& MapSlot() {
    static std::unique_ptr<EventMap> m;
    return m;
}

// Runs the step and the frame that sends its calls; reports the mean and worst share.
template <class Step> void Measure(benchmark::State& state, Step step) {
    EventMap* map = MapSlot().get();
    if (!map || static_cast<int>(map->players.size()) != kPlayers) {
        state.SkipWithError("the clients did not all connect");
        return;
    }
    const double fixed = Time::fixedDeltaTime();
    double share = 0, worst = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        step(*map->wars);
        FrameLoop::Step(fixed);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / fixed;
        share += s;
        worst = std::max(worst, s);
    }
    state.counters["share_of_fixed_step"] = share / static_cast<double>(state.iterations());
    state.counters["share_worst"] = worst;
}

void BM_MonumentScoring(benchmark::State& state) {
    Measure(state, [](Wars& w) { w.MonumentTick(); });
}
BENCHMARK(BM_MonumentScoring)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_KillScoreBroadcast(benchmark::State& state) {
    std::int32_t zone = 0;
    Measure(state, [&zone](Wars& w) { w.AddPointToTeam(1 + zone++ % 36, 2, 15); });
}
BENCHMARK(BM_KillScoreBroadcast)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_LunarScoreSync(benchmark::State& state) {
    Measure(state, [](Wars& w) { w.LunarScoreSync(); });
}
BENCHMARK(BM_LunarScoreSync)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MapSlot() = std::make_unique<EventMap>();
    benchmark::RunSpecifiedBenchmarks();
    MapSlot().reset();
    benchmark::Shutdown();
    return 0;
}
