// The server's state pass for a fighting crowd, without sockets: 2,000 ready connections, each
// with a player of its own, and 5,000 monsters on a 150 m square, seen through a grid of 20 m
// cells (each connection observes the 5 x 5 cells around its player). A share of the objects, in
// turn, changes every frame (an object due every fifth frame at the fixed step is a fifth); one
// round is the server's send phase (the state messages into every observer's batch, then the
// batches handed on; with no transport they go nowhere). Arguments: players, monsters, percent
// of the objects that change a frame. The connections are not the server's own (no sockets), so
// only the passes that go by the objects' observers are measured.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "net/fast_sync.h"
#include "net/network_server.h"
#include "platform/engine/engine.h"
#include "platform/engine/random.h"

namespace {

constexpr float kSide = 150, kCell = 20;

int CellOf(float v) { return static_cast<int>(v / kCell); }

// Observes what lies within two cells of the connection's player on both axes.
class GridInterest : public InterestManager {
public:
    std::vector<std::pair<NetworkConnectionToClient*, Vector3>> players;
    static bool Sees(NetworkIdentity& id, Vector3 at) {
        const Vector3 p = id.transform().localPosition();
        return std::abs(CellOf(p.x) - CellOf(at.x)) <= 2 && std::abs(CellOf(p.z) - CellOf(at.z)) <= 2;
    }
    bool OnCheckObserver(NetworkIdentity& id, NetworkConnectionToClient& c) override {
        for (auto& [conn, at] : players)
            if (conn == &c) return Sees(id, at);
        return false;
    }
    void OnRebuildObservers(NetworkIdentity& id, ObserverSet& out) override {
        for (auto& [conn, at] : players)
            if (Sees(id, at)) out.Add(conn);
    }
};

// The send phase; the connections are flushed as the server does its own.
void Flush(NetworkServer& server, std::vector<std::unique_ptr<NetworkConnectionToClient>>& conns) {
    server.NetworkLateUpdate();
    for (auto& c : conns) c->Flush();
}

SceneObject& MakeObject(Vector3 at, bool player) {
    SceneObject& o = SceneObject::Create(player ? "player" : "monster");
    o.AddComponent<NetworkIdentity>().assetId = player ? 1 : 2;
    o.AddComponent<FastSync>().syncInterval = 0;
    if (player) o.AddComponent<OnlyOwnerSync>().syncInterval = 0;
    o.transform().SetPosition(at);
    return o;
}

void BM_CrowdStatePass(benchmark::State& state) {
    const int kPlayers = static_cast<int>(state.range(0));
    const int kMonsters = static_cast<int>(state.range(1));
    const std::size_t kEvery = static_cast<std::size_t>(100 / state.range(2));
    Engine::ResetForTests();
    Random::Seed(7);
    {
        NetworkServer server;
        server.clock = [] { return 1.0; };
        GridInterest interest;
        server.SetInterestManager(&interest);
        server.StartWithoutTransport();
        std::vector<std::unique_ptr<NetworkConnectionToClient>> conns;
        std::vector<FastSync*> syncs;
        for (int i = 0; i < kPlayers; ++i) {
            conns.push_back(std::make_unique<NetworkConnectionToClient>(server, i + 1, TransportLimits{}));
            conns.back()->isReady = true;
            interest.players.push_back({conns.back().get(), {Random::Range(0.0f, kSide), 0, Random::Range(0.0f, kSide)}});
        }
        for (int i = 0; i < kPlayers; ++i) {
            SceneObject& o = MakeObject(interest.players[static_cast<std::size_t>(i)].second, true);
            server.AddPlayerForConnection(*conns[static_cast<std::size_t>(i)], o);
            syncs.push_back(o.GetComponent<FastSync>());
            if (i % 100 == 0) Flush(server, conns);  // the spawns' batches go
        }
        for (int i = 0; i < kMonsters; ++i) {
            SceneObject& o = MakeObject({Random::Range(0.0f, kSide), 0, Random::Range(0.0f, kSide)}, false);
            server.Spawn(o);
            syncs.push_back(o.GetComponent<FastSync>());
            if (i % 100 == 0) Flush(server, conns);
        }
        Flush(server, conns);
        int32_t value = 0;
        for (auto _ : state) {
            ++value;
            for (std::size_t i = static_cast<std::size_t>(value) % kEvery; i < syncs.size(); i += kEvery)
                syncs[i]->state = value;
            Flush(server, conns);
        }
        std::size_t pairs = 0;
        for (auto& c : conns) pairs += c->observing.size();
        state.counters["observer_pairs"] = static_cast<double>(pairs);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs));
        // Connections go before the server lets go of its objects.
        server.SetInterestManager(nullptr);
        server.Shutdown();
    }
    Engine::ResetForTests();
}
BENCHMARK(BM_CrowdStatePass)->Args({2000, 5000, 10})->Args({500, 5000, 10})->Args({2000, 5000, 100})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
