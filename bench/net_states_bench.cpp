// The server's state pass for a fighting crowd, without sockets: 2,000 ready connections, each
// with a player of its own, and 5,000 monsters on a 150 m square, seen through a grid of 20 m
// cells (each connection observes the 5 x 5 cells around its player). A share of the objects, in
// turn, changes every frame (an object due every fifth frame at the fixed step is a fifth); one
// round is the server's send phase (the state messages into every observer's batch, then the
// batches handed on; with no transport they go nowhere). Arguments: players, monsters, percent
// of the objects that change a frame, sets of observers per cell, and the components' sync
// interval in milliseconds (the clock runs 20 ms a frame: at the game's 100 ms a change waits
// four frames in five, and the objects, spawned over many frames, fall due in turn). The
// connections are not the server's own (no sockets), so only the passes that go by the objects'
// observers are measured. BM_CrowdStatePassToSockets hands
// each connection's frames to a server transport with a socket of its own, whose far ends a
// thread of the benchmark reads: the round then also holds the copies into the transport's queues.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "net/fast_sync.h"
#include "net/network_server.h"
#include "platform/engine/engine.h"
#include "platform/engine/job_pool.h"
#include "platform/engine/random.h"

namespace {

constexpr float kSide = 150, kCell = 20;

int CellOf(float v) { return static_cast<int>(v / kCell); }

// Observes what lies within two cells of the connection's player on both axes. With more than
// one variant, the objects of a cell fall into that many sets of observers that differ in a few
// connections each (as observer lists brought up to date a pair at a time do while a crowd moves).
class GridInterest : public InterestManager {
public:
    std::vector<std::pair<NetworkConnectionToClient*, Vector3>> players;
    uint32_t variants = 1;
    bool Sees(NetworkIdentity& id, Vector3 at, std::size_t viewer) const {
        const Vector3 p = id.transform().localPosition();
        if (std::abs(CellOf(p.x) - CellOf(at.x)) > 2 || std::abs(CellOf(p.z) - CellOf(at.z)) > 2) return false;
        const uint32_t variant = id.netId() % variants;
        return variant == 0 || viewer % 16 != variant - 1;
    }
    bool OnCheckObserver(NetworkIdentity& id, NetworkConnectionToClient& c) override {
        for (std::size_t k = 0; k < players.size(); ++k)
            if (players[k].first == &c) return Sees(id, players[k].second, k);
        return false;
    }
    void OnRebuildObservers(NetworkIdentity& id, ObserverSet& out) override {
        for (std::size_t k = 0; k < players.size(); ++k)
            if (Sees(id, players[k].second, k)) out.Add(players[k].first);
    }
};

// The send phase; the connections are flushed as the server does its own, and the transport (if
// any) polled after them, which sets its thread writing.
void Flush(NetworkServer& server, std::vector<std::unique_ptr<NetworkConnectionToClient>>& conns,
           TcpServerTransport* transport, double& now) {
    now += 0.02;
    server.NetworkLateUpdate();
    for (auto& c : conns) c->Flush();
    if (transport) {
        transport->Poll();
        transport->Events().clear();
    }
}

// A connection whose frames go to a peer of a server transport.
class SocketConnection : public NetworkConnectionToClient {
public:
    SocketConnection(NetworkServer& server, int id, TcpServerTransport& transport, int peer)
        : NetworkConnectionToClient(server, id, TransportLimits{}), transport_(transport), peer_(peer) {}

protected:
    void SendFrame(FramePieces frame) override { transport_.Send(peer_, frame); }
    void SendBatch(FlushedBatch& batch) override { transport_.Send(peer_, batch); }

private:
    TcpServerTransport& transport_;
    int peer_;
};

// A server transport with `count` peers, and a thread that reads whatever reaches their far ends.
class FarEnds {
public:
    explicit FarEnds(int count) {
        const uint16_t port = transport.Listen(0, "127.0.0.1");
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
                throw std::runtime_error("cannot connect a far end");
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.fd = fd;
            epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
            fds_.push_back(fd);
        }
        while (peers.size() < static_cast<size_t>(count)) {
            transport.Poll();
            for (const TransportEvent& e : transport.Events())
                if (e.kind == TransportEventKind::Connected) peers.push_back(e.connectionId);
            transport.Events().clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reader_ = std::thread([this] { Read(); });
    }
    ~FarEnds() {
        stop_ = true;
        reader_.join();
        transport.Stop();
        for (int fd : fds_) close(fd);
        close(epoll_);
    }
    TcpServerTransport transport;
    std::vector<int> peers;

private:
    void Read() {
        std::vector<uint8_t> sink(256 * 1024);
        epoll_event ready[256];
        while (!stop_) {
            const int n = epoll_wait(epoll_, ready, 256, 10);
            for (int i = 0; i < n; ++i)
                while (recv(ready[i].data.fd, sink.data(), sink.size(), 0) > 0) {
                }
        }
    }
    int epoll_ = -1;
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

SceneObject& MakeObject(Vector3 at, bool player, float interval) {
    SceneObject& o = SceneObject::Create(player ? "player" : "monster");
    o.AddComponent<NetworkIdentity>().assetId = player ? 1 : 2;
    o.AddComponent<FastSync>().SetSyncInterval(interval);
    if (player) o.AddComponent<OnlyOwnerSync>().SetSyncInterval(interval);
    o.transform().SetPosition(at);
    return o;
}

template <class MakeConnection>
void RunCrowdStatePass(benchmark::State& state, MakeConnection&& makeConnection, TcpServerTransport* transport) {
    const int kPlayers = static_cast<int>(state.range(0));
    const int kMonsters = static_cast<int>(state.range(1));
    const std::size_t kEvery = static_cast<std::size_t>(100 / state.range(2));
    const float kInterval = static_cast<float>(state.range(4)) / 1000.0f;
    Engine::ResetForTests();
    Random::Seed(7);
    {
        NetworkServer server;
        double now = 1.0;
        server.clock = [&now] { return now; };
        GridInterest interest;
        interest.variants = static_cast<uint32_t>(state.range(3));
        server.SetInterestManager(&interest);
        server.StartWithoutTransport();
        std::vector<std::unique_ptr<NetworkConnectionToClient>> conns;
        std::vector<FastSync*> syncs;
        for (int i = 0; i < kPlayers; ++i) {
            conns.push_back(makeConnection(server, i));
            conns.back()->isReady = true;
            interest.players.push_back({conns.back().get(), {Random::Range(0.0f, kSide), 0, Random::Range(0.0f, kSide)}});
        }
        for (int i = 0; i < kPlayers; ++i) {
            SceneObject& o = MakeObject(interest.players[static_cast<std::size_t>(i)].second, true, kInterval);
            server.AddPlayerForConnection(*conns[static_cast<std::size_t>(i)], o);
            syncs.push_back(o.GetComponent<FastSync>());
            if (i % 100 == 0) Flush(server, conns, transport, now);  // the spawns' batches go
        }
        for (int i = 0; i < kMonsters; ++i) {
            SceneObject& o = MakeObject({Random::Range(0.0f, kSide), 0, Random::Range(0.0f, kSide)}, false, kInterval);
            server.Spawn(o);
            syncs.push_back(o.GetComponent<FastSync>());
            if (i % 100 == 0) Flush(server, conns, transport, now);
        }
        Flush(server, conns, transport, now);
        // The objects' last sends are spread over five frames, as in a crowd that came together
        // over time: waiting changes then fall due in turn, not all in one frame.
        for (std::size_t phase = 0; phase < 5; ++phase) {
            for (std::size_t i = phase; i < syncs.size(); i += 5) syncs[i]->state = -1;
            Flush(server, conns, transport, now);
        }
        int32_t value = 0;
        for (auto _ : state) {
            ++value;
            for (std::size_t i = static_cast<std::size_t>(value) % kEvery; i < syncs.size(); i += kEvery)
                syncs[i]->state = value;
            Flush(server, conns, transport, now);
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

void BM_CrowdStatePass(benchmark::State& state) {
    RunCrowdStatePass(
        state,
        [](NetworkServer& server, int i) {
            return std::make_unique<NetworkConnectionToClient>(server, i + 1, TransportLimits{});
        },
        nullptr);
}
BENCHMARK(BM_CrowdStatePass)
    ->Args({2000, 5000, 10, 1, 0})
    ->Args({500, 5000, 10, 1, 0})
    ->Args({2000, 5000, 100, 1, 0})
    ->Args({2000, 5000, 50, 8, 0})
    ->Args({2000, 5000, 100, 1, 100})
    ->Args({2000, 5000, 20, 1, 100})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on the job pool: the sixth argument is its threads (the frame thread among them).
void BM_CrowdStatePassOnPool(benchmark::State& state) {
    JobPool::SetSharedThreads(static_cast<int>(state.range(5)));
    BM_CrowdStatePass(state);
    JobPool::SetSharedThreads(0);
}
BENCHMARK(BM_CrowdStatePassOnPool)
    ->Args({2000, 5000, 10, 1, 0, 1})
    ->Args({2000, 5000, 10, 1, 0, 4})
    ->Args({2000, 5000, 100, 1, 0, 1})
    ->Args({2000, 5000, 100, 1, 0, 4})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CrowdStatePassToSockets(benchmark::State& state) {
    FarEnds ends(static_cast<int>(state.range(0)));
    RunCrowdStatePass(
        state,
        [&](NetworkServer& server, int i) -> std::unique_ptr<NetworkConnectionToClient> {
            return std::make_unique<SocketConnection>(server, i + 1, ends.transport,
                                                      ends.peers[static_cast<size_t>(i)]);
        },
        &ends.transport);
}
BENCHMARK(BM_CrowdStatePassToSockets)->Args({2000, 5000, 10, 1, 0})->Args({2000, 5000, 100, 1, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
