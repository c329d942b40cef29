// Chat on a map server under load, on 127.0.0.1: this process runs the server with 500 players
// that all observe each other (one grid neighbourhood); a forked child holds their 500 client
// connections and drains them. Measured per server frame, as a share of the fixed time step:
// each player sending one local line a second (500 lines a second, every line to 500 observers),
// and one shout to all 500.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_clients.h"
#include "chat/chat.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/fast_sync.h"
#include "net/network_client.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace {

// The number of clients, and also the number of observers each player must reach. The local chat
// benchmark divides it by 50, so a value below 50 would leave no speakers per frame.
constexpr int kPlayers = 500;


// Owns the server and the child process with its clients. The constructor returns once the room is
// full or the time is up, and the destructor stops the child before it shuts the server down.
struct Room {
    NetworkServer server;
    std::vector<Player*> players;
    pid_t child = -1;

    Room() {
        Engine::ResetForTests();
        Log::SetSink([](LogLevel, const std::string&) {});
        NetSide::serverActive = true;
        NetSide::sceneName = "rizador";
        RegisterChatFeature();
        server.AttachToFrameLoop();
        // Port 0 lets the system pick a free port; the returned number is what the child connects
        // to. Listening before the fork means the port is already open when the first client tries
        // it.
        uint16_t port = server.Listen(0, "127.0.0.1");
        server.OnReady = [this](NetworkConnectionToClient& c) {
            // A connection that already has its player does not get a second one.
            if (c.identity) return;
            SceneObject& o = SceneObject::Create("player" + std::to_string(players.size()));
            o.SetTag("Player");
            o.AddComponent<NetworkIdentity>().assetId = 101;
            o.AddComponent<FastSync>();
            o.AddComponent<OnlyOwnerSync>();
            auto& p = o.AddComponent<Player>();
            o.AddComponent<PlayerScripts>();
            o.AddComponent<Chat>();
            p.level = 30;
            p.manaMax = 1000000;
            server.AddPlayerForConnection(c, o);
            players.push_back(&p);
        };
        // The child never comes back from RunBenchClients, so everything after this runs in the
        // server process only.
        child = fork();
        if (child == 0) RunBenchClients(port, kPlayers);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until) {
            FrameLoop::Step(0.02);
            // Having all players is not enough: the room is ready when each one is observed by 500
            // connections, its own included. On a timeout the constructor still returns, and the
            // benchmarks check the player count themselves.
            if (static_cast<int>(players.size()) == kPlayers) {
                bool all = true;
                for (Player* p : players) all = all && p->GetComponent<NetworkIdentity>()->observers().size() == kPlayers;
                if (all) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~Room() {
        // A failed fork leaves -1 here, and kill with -1 would signal every process this one is
        // allowed to signal.
        if (child > 0) {
            kill(child, SIGKILL);
            // Reaps the killed child so that it does not stay behind as a zombie.
            waitpid(child, nullptr, 0);
        }
        server.Shutdown();
        NetSide::serverActive = false;
        Engine::ResetForTests();
    }
};

// Holds the one room that both benchmarks share, so the 500 connections are set up once. main
// fills and empties it; TheRoom may be called only in between.
std::unique_ptr<Room>& RoomSlot() {
    static std::unique_ptr<Room> room;
    return room;
}
Room& TheRoom() { return *RoomSlot(); }

// Runs the work and one server frame, and returns the time taken as a share of the fixed step: 5
// ms against a step of 20 ms gives 0.25. A result above 1 means the frame did not fit.
double Frame(const std::function<void()>& work) {
    const double step = Time::fixedDeltaTime();
    auto t0 = std::chrono::steady_clock::now();
    work();
    FrameLoop::Step(step);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / step;
}

void BM_LocalLineEverySecond(benchmark::State& state) {
    Room& room = TheRoom();
    if (static_cast<int>(room.players.size()) != kPlayers) {
        state.SkipWithError("the clients did not all connect");
        return;
    }
    // 500 lines a second at 50 frames a second: 10 speakers a frame, every one heard by 500.
    const int perFrame = kPlayers / 50;
    size_t next = 0;
    double share = 0;
    for (auto _ : state) {
        share += Frame([&] {
            for (int i = 0; i < perFrame; ++i) {
                // The index carries on from frame to frame, so all 500 players take turns and each
                // speaks once in 50 frames; the 200 iterations make four rounds.
                Player* p = room.players[next++ % room.players.size()];
                Chat::Of(*p)->CmdMsgLocal("meet me at the north gate", false);
            }
        });
    }
    state.counters["share_of_fixed_step"] = share / static_cast<double>(state.iterations());
    state.counters["sends_per_frame"] = perFrame * kPlayers;
}
BENCHMARK(BM_LocalLineEverySecond)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ShoutToAll(benchmark::State& state) {
    Room& room = TheRoom();
    if (static_cast<int>(room.players.size()) != kPlayers) {
        state.SkipWithError("the clients did not all connect");
        return;
    }
    Player& p = *room.players.front();
    double share = 0;
    for (auto _ : state) {
        share += Frame([&] {
            // Clearing the shout time and refilling the mana before each shout keeps an earlier
            // shout from blocking the next one.
            Chat::Of(p)->nextShout = 0;
            p.SetMana(100000);
            Chat::Of(p)->CmdShout("selling a blade, whisper me");
        });
    }
    state.counters["share_of_fixed_step"] = share / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShoutToAll)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

// Written out instead of using the library's main macro, because the room has to exist before the
// benchmarks run and be torn down after them, while main is still active.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RoomSlot() = std::make_unique<Room>();
    benchmark::RunSpecifiedBenchmarks();
    RoomSlot().reset();
    benchmark::Shutdown();
    return 0;
}
