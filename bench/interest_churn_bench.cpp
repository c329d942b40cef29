// Interest pairs under churn, without sockets: 2,000 players with ready connections and 5,000
// monsters on a 150 m square, seen through the map server's interest manager (20 m cells, each
// player observing the 5 x 5 cells around it). The players walk somewhere near every few seconds
// at a walker's pace and a share of the monsters wanders, so every frame connections enter and
// leave cells and objects change cell: pairs are linked (with a spawn) and unlinked (with a
// conceal). Nothing changes state, so the frame's send phase is the interest pass, the spawns and
// conceals, and the batches handed on. Arguments: players, monsters, percent of monsters that
// wander. Reported: the network frame as a share of the fixed step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/fast_sync.h"
#include "net/network_server.h"
#include "network_manager/interest_manager_custom.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "server/db/item_string.h"

namespace {

constexpr float kSide = 150;

float Clamp(float v) { return v < 0 ? 0 : (v > kSide ? kSide : v); }

struct Mover {
    SceneObject* object = nullptr;
    NetworkConnectionToClient* conn = nullptr;  // players only
    Vector3 goal;
    double nextMove = 0;
};

struct Field {
    NetworkServer server;
    InterestManagerCustom interest{server};
    std::vector<std::unique_ptr<NetworkConnectionToClient>> conns;
    std::vector<Mover> players, monsters;

    void Frame() {
        server.NetworkLateUpdate();
        for (auto& c : conns) c->Flush();
    }
};

Vector3 Anywhere() { return {Random::Range(0.0f, kSide), 0, Random::Range(0.0f, kSide)}; }

// A step towards the goal at the given pace; a new goal near it every few seconds.
void Walk(Mover& m, double now, float pace, float step) {
    Vector3 here = m.object->transform().position();
    if (now >= m.nextMove) {
        m.goal = {Clamp(here.x + Random::Range(-10.0f, 10.0f)), 0, Clamp(here.z + Random::Range(-10.0f, 10.0f))};
        m.nextMove = now + Random::Range(2.0f, 5.0f);
    }
    Vector3 to = m.goal - here;
    const float left = to.magnitude();
    if (left < 1e-3f) return;
    m.object->transform().SetPosition(left <= pace * step ? m.goal : here + to / left * (pace * step));
}

void BM_InterestChurn(benchmark::State& state) {
    const int kPlayers = static_cast<int>(state.range(0));
    const int kMonsters = static_cast<int>(state.range(1));
    const int kWandering = static_cast<int>(state.range(2));
    Engine::ResetForTests();
    NetSide::serverActive = true;
    Random::Seed(7);
    auto field = std::make_unique<Field>();
    field->server.StartWithoutTransport();
    field->server.SetInterestManager(&field->interest);
    for (int i = 0; i < kPlayers; ++i) {
        SceneObject& o = SceneObject::Create("p" + std::to_string(i));
        o.AddComponent<NetworkIdentity>();
        auto& p = o.AddComponent<Player>();
        o.AddComponent<PlayerScripts>();
        o.AddComponent<FastSync>();
        auto& own = o.AddComponent<OnlyOwnerSync>();
        for (size_t k = 0; k < ItemString::kInventoryEntries; ++k) own.inventory.Add(ItemSlot());
        for (int k = 0; k < 24; ++k) p.equipment.Add(ItemSlot());
        const Vector3 at = Anywhere();
        o.transform().SetPosition(at);
        field->conns.push_back(std::make_unique<NetworkConnectionToClient>(field->server, i + 1, TransportLimits{}));
        NetworkConnectionToClient& c = *field->conns.back();
        c.isReady = true;
        field->interest.UpdateObserverLocation(c, at);
        field->server.AddPlayerForConnection(c, o);
        field->players.push_back({&o, &c, at, 0});
    }
    for (int i = 0; i < kMonsters; ++i) {
        SceneObject& o = SceneObject::Create("m" + std::to_string(i));
        o.AddComponent<NetworkIdentity>().assetId = 2;
        o.AddComponent<FastSync>();
        const Vector3 at = Anywhere();
        o.transform().SetPosition(at);
        field->server.Spawn(o);
        if (i % 100 < kWandering) field->monsters.push_back({&o, nullptr, at, 0});
    }
    const float step = Time::fixedDeltaTime();
    double now = 0;
    auto advance = [&] {
        FrameLoop::Step(step);  // the clock and the frame count; no connection is attached to it
        now += step;
        for (Mover& m : field->players) {
            Walk(m, now, 4.0f, step);
            field->interest.UpdateObserverLocation(*m.conn, m.object->transform().position());
        }
        for (Mover& m : field->monsters) Walk(m, now, 3.0f, step);
    };
    // Everyone in place and walking before the measured frames.
    for (int f = 0; f < 150; ++f) {
        advance();
        field->Frame();
    }
    const uint64_t updates0 = field->interest.connectionUpdates(), rebuilds0 = field->interest.periodicRebuilds();
    double total = 0;
    std::vector<double> each;  // for the median, which a burst of load on a few frames leaves alone
    for (auto _ : state) {
        advance();
        auto t0 = std::chrono::steady_clock::now();
        field->Frame();
        const double used = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += used;
        each.push_back(used);
        state.SetIterationTime(used);
    }
    std::size_t pairs = 0;
    for (auto& c : field->conns) pairs += c->observing.size();
    const double frames = static_cast<double>(state.iterations());
    state.counters["share_of_fixed_step"] = total / frames / step;
    std::sort(each.begin(), each.end());
    state.counters["median_ms"] = each.empty() ? 0.0 : 1e3 * each[each.size() / 2];
    state.counters["observer_pairs"] = static_cast<double>(pairs);
    state.counters["connection_updates_per_frame"] =
        static_cast<double>(field->interest.connectionUpdates() - updates0) / frames;
    state.counters["object_rebuilds_per_frame"] =
        static_cast<double>(field->interest.periodicRebuilds() - rebuilds0) / frames;
    field->server.SetInterestManager(nullptr);
    field->server.Shutdown();
    field.reset();
    NetSide::serverActive = false;
    Engine::ResetForTests();
}
BENCHMARK(BM_InterestChurn)->Args({2000, 5000, 20})->Iterations(250)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
