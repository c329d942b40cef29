// The fighting crowd on 127.0.0.1: this process runs one map server on the shipped "rizador"
// (SQLite) with 5,000 monsters spread over its ground; forked children (50 players each) log in
// 2,000 players, spread over the same ground, that walk somewhere near every few seconds
// (reporting their position ten times a second as the client does) and ask for a skill each
// time, and revive on the spot a few seconds after they die. Reported: the server's frames, paced
// to the fixed step, as a share of the step: the mean and the worst; and the position reports it
// refused a frame (each warps every observer). Arguments: players, monsters. Each process has a
// ceiling on its memory, so that a run the machine cannot hold fails instead of starving it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

#include "bench/bench_map_server.h"
#include "entities/player.h"
#include "movement/network_nav_mesh_agent_rubberbanding.h"
#include "net/fixed_call_ids.h"
#include "network_manager/client_connection.h"
#include "network_manager/network_manager_mmo.h"
#include "platform/engine/engine.h"
#include "platform/engine/random.h"
#include "server/db/database.h"
#include "world/feature/world_feature.h"
#include "world/monster_behaviour.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPlayersPerChild = 50;
constexpr rlim_t kChildMemory = rlim_t{3} << 30;
constexpr rlim_t kServerMemory = rlim_t{8} << 30;
// The walkable ground of the scene (its navigation plane), a little inside its edge.
constexpr float kMinX = 45, kMaxX = 195, kMinZ = 5, kMaxZ = 155;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One player of the child: walks to a point near it, asks for a skill, waits a few seconds.
struct Walker {
    std::unique_ptr<ClientConnection> c;
    Vector3 goal;
    bool walking = false, entered = false;
    double nextMove = 0, nextReport = 0;
    // When a dead player presses "revive here" (0: alive, or not noticed yet).
    double reviveAt = 0;
};

uint16_t PlayerCall(const char* name) { return FindFixedCallId("Player", name)->id; }

float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }

// The child: logs every player in, reports on the pipe once all are in the world, then plays.
[[noreturn]] void RunPlayers(uint16_t port, const std::vector<int32_t>& ids, int first, int count, int out) {
    rlimit cap{kChildMemory, kChildMemory};
    setrlimit(RLIMIT_AS, &cap);
    StartBenchClients();
    std::vector<Walker> walkers(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const int i = first + k;
        auto c = ConnectBenchClient("crowd" + std::to_string(i), ids[static_cast<std::size_t>(i)], port);
        // Each phone holds the monsters it sees; the clients sharing this process do not.
        for (const auto& [assetId, name] : WorldSpawnTemplates())
            c->client().RegisterSpawnHandler(assetId, [](const ObjectSpawnMessage&) -> SceneObject* { return nullptr; });
        walkers[static_cast<std::size_t>(k)].c = std::move(c);
    }
    bool reported = false;
    auto start = Clock::now();
    for (;;) {
        FrameLoop::RunFrame();
        const double now = Seconds(Clock::now() - start);
        int entered = 0;
        for (Walker& w : walkers) {
            NetworkIdentity* local = w.c->client().localPlayer();
            Player* me = local ? local->GetComponent<Player>() : nullptr;
            w.entered = w.entered || me;
            entered += w.entered;
            if (!me) continue;
            auto* mover = me->GetComponent<NetworkNavMeshAgentRubberbanding>();
            if (!mover) continue;
            Vector3 here = me->transform().position();
            // A dead phone player's agent stops (one last report); a few seconds later the player
            // revives on the spot and walks on.
            if (me->state() == StateEnum::DEAD || me->health() <= 0) {
                if (w.walking) {
                    w.walking = false;
                    mover->SendCmdMoveLocal();
                }
                if (w.reviveAt == 0) w.reviveAt = now + Random::Range(2.0f, 5.0f);
                if (now >= w.reviveAt) {
                    w.reviveAt = now + 5.0;  // and again if that one was lost
                    me->SendCommand(PlayerCall("CmdRespawnHere"), "CmdRespawnHere");
                }
                continue;
            }
            w.reviveAt = 0;
            if (w.nextMove == 0) w.nextMove = now + Random::Range(0.0f, 3.0f);
            if (now >= w.nextMove) {
                w.goal = {Clamp(here.x + Random::Range(-10.0f, 10.0f), kMinX, kMaxX), here.y,
                          Clamp(here.z + Random::Range(-10.0f, 10.0f), kMinZ, kMaxZ)};
                w.walking = true;
                w.nextMove = now + Random::Range(2.0f, 5.0f);
                me->SendCommand(PlayerCall("CmdUseSkill"), "CmdUseSkill", int32_t{0});
            }
            if (w.walking) {
                Vector3 to = w.goal - here;
                to.y = 0;
                const float left = to.magnitude();
                const float step = 4.0f * Time::deltaTime();
                if (left <= step) {
                    me->transform().SetPosition(w.goal);
                    w.walking = false;
                    mover->SendCmdMoveLocal();
                } else {
                    me->transform().SetPosition(here + to / left * step);
                    if (now >= w.nextReport) {
                        w.nextReport = now + 0.1;
                        mover->SendCmdMoveLocal();
                    }
                }
            }
        }
        // Once each has entered the world (some may have been thrown out since: the server counts).
        if (!reported && entered == count) {
            reported = true;
            char line[64];
            int n = std::snprintf(line, sizeof line, "%d\n", entered);
            ssize_t ignored = write(out, line, static_cast<std::size_t>(n));
            (void)ignored;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BM_CrowdFight(benchmark::State& state) {
    const int kPlayers = static_cast<int>(state.range(0));
    const int kMonsters = static_cast<int>(state.range(1));
    const int children = (kPlayers + kPlayersPerChild - 1) / kPlayersPerChild;
    // The players' processes are forked before the server starts its password workers (a fork
    // copies no thread); they wait for the port and the character ids.
    int fromChild[2];
    if (pipe(fromChild) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    std::vector<pid_t> kids;
    std::vector<int> toKids;
    for (int k = 0; k < children; ++k) {
        int toChild[2];
        if (pipe(toChild) != 0) break;
        pid_t child = fork();
        if (child == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            for (int fd : toKids) close(fd);
            uint16_t port = 0;
            std::vector<int32_t> ids(static_cast<std::size_t>(kPlayers));
            if (!ReadAll(toChild[0], &port, sizeof port) || !ReadAll(toChild[0], ids.data(), ids.size() * sizeof(int32_t)))
                _exit(0);
            const int first = k * kPlayersPerChild;
            RunPlayers(port, ids, first, std::min(kPlayersPerChild, kPlayers - first), fromChild[1]);
        }
        close(toChild[0]);
        kids.push_back(child);
        toKids.push_back(toChild[1]);
    }
    close(fromChild[1]);
    auto stop = [&] {
        for (pid_t child : kids) kill(child, SIGKILL);
        for (pid_t child : kids) waitpid(child, nullptr, 0);
    };
    rlimit cap{kServerMemory, kServerMemory};
    setrlimit(RLIMIT_AS, &cap);
    auto folder = OpenBenchMapServer("crowd-bench");
    std::vector<int32_t> ids = CreateBenchAccounts("crowd", kPlayers, [](int i, CharacterRecord& c) {
        c.name = "Crowd" + std::to_string(i);
        c.level = 60;
        c.health = c.mana = 100000;
        c.str = c.dex = c.hp = c.mp = c.intt = 100;
        c.x = static_cast<int32_t>(Random::Range(kMinX, kMaxX));
        c.z = static_cast<int32_t>(Random::Range(kMinZ, kMaxZ));
    });
    Scene::LoadSceneNow("rizador");
    FrameLoop::RunFrame();
    NetworkManagerMMO* m = NetworkManagerMMO::singleton();
    if (!m || !m->serverActive()) {
        state.SkipWithError("the map server did not start");
        stop();
        return;
    }
    ExemptLoopbackClients(*m);
    m->settings.isChannelOpen = true;
    m->OpenEnterance();
    const char* kinds[] = {"RingGoblin", "SummonWolf"};
    for (int i = 0; i < kMonsters; ++i) {
        Vector3 at{Random::Range(kMinX, kMaxX), 0, Random::Range(kMinZ, kMaxZ)};
        SceneObject& o = Scene::Instantiate(kinds[i % 2], at, Quaternion::identity);
        m->server().Spawn(o);
    }
    FrameLoop::RunFrame();
    const double step = Time::fixedDeltaTime();

    for (auto _ : state) {
        uint16_t port = m->listeningPort();
        ssize_t sent = 0;
        for (int fd : toKids) {
            sent += write(fd, &port, sizeof port);
            sent += write(fd, ids.data(), ids.size() * sizeof(int32_t));
            close(fd);
        }
        if (sent != static_cast<ssize_t>(toKids.size() * (sizeof port + ids.size() * sizeof(int32_t)))) {
            state.SkipWithError("cannot hand the port to the players");
            break;
        }
        // Logins: frames as fast as they come until every child has all its players in the world.
        std::string report;
        auto deadline = Clock::now() + std::chrono::seconds(900);
        auto loginStart = Clock::now();
        while (std::count(report.begin(), report.end(), '\n') < children && Clock::now() < deadline) {
            FrameLoop::RunFrame();
            pollfd p{fromChild[0], POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                char buf[64];
                ssize_t n = read(fromChild[0], buf, sizeof buf);
                if (n <= 0) break;
                report.append(buf, static_cast<std::size_t>(n));
            }
        }
        const double loginSeconds = Seconds(Clock::now() - loginStart);
        // Everyone walking and fighting: a few seconds to get going, then the measured frames.
        std::vector<double> frames;
        // (5 s and 15 s of frames at the step; a server that cannot keep up stops at a minute.)
        auto runFrames = [&](int count, double limitSeconds, std::vector<double>* into) {
            auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
            for (int f = 0; f < count && Clock::now() < until; ++f) {
                auto t0 = Clock::now();
                FrameLoop::RunFrame();
                double used = Seconds(Clock::now() - t0);
                if (into) into->push_back(used);
                if (used < step) std::this_thread::sleep_for(std::chrono::duration<double>(step - used));
            }
        };
        runFrames(250, 20, nullptr);
        const auto refusedBefore = NetworkNavMeshAgentRubberbanding::refusedReports;
        runFrames(750, 60, &frames);
        const auto refused = NetworkNavMeshAgentRubberbanding::refusedReports - refusedBefore;
        int players = 0;
        for (const NetworkConnectionToClient& c : m->server().connections())
            if (c.identity) ++players;
        int fighting = 0;
        for (MonsterBehaviour* mb : Scene::FindComponents<MonsterBehaviour>())
            if (mb->target()) ++fighting;
        stop();
        close(fromChild[0]);
        state.counters["players_in_world"] = players;
        state.counters["monsters_with_target"] = fighting;
        state.counters["login_seconds"] = loginSeconds;
        state.counters["frame_mean_share"] =
            frames.empty() ? 0.0 : std::accumulate(frames.begin(), frames.end(), 0.0) / static_cast<double>(frames.size()) / step;
        state.counters["refused_moves_per_frame"] =
            frames.empty() ? 0.0 : static_cast<double>(refused) / static_cast<double>(frames.size());
        state.counters["frames_measured"] = static_cast<double>(frames.size());
        state.counters["frame_max_share"] = frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()) / step;
        // Let the server notice the disconnects (each saves its character).
        for (int f = 0; f < 200 && !m->server().connections().empty(); ++f) FrameLoop::RunFrame();
    }
    Engine::ResetForTests();
    Database::Reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_CrowdFight)->Args({2000, 5000})->Args({500, 5000})->Args({200, 5000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
