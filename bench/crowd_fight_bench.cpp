// The fighting crowd on 127.0.0.1: this process runs one map server on the shipped "rizador"
// (SQLite) with 5,000 monsters spread over its ground; forked children (50 players each) log in
// 2,000 players, spread over the same ground, that walk somewhere near every few seconds
// (reporting their position ten times a second as the client does) and ask for a skill each
// time, and revive on the spot a few seconds after they die. Every player enters the world where
// the rules place it (rizador: the town point). Reported, over frames paced to the fixed step: the
// frame thread's CPU time a frame as a share of the step (mean, p99, worst) beside the frame's
// wall time, the frame's phases, each thread's CPU (as a share of a core), where the players stand
// (mean distance from the town point, share within 20 m), objects seen per player and observers
// per object, bytes the server writes a player a second, and the position reports it refused a
// frame (each warps every observer). Arguments: players, monsters, job pool threads (0: the
// default). Each process has a ceiling on its memory, so that a run the machine cannot hold fails
// instead of starving it. Pin the server and the players apart (taskset) for figures.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <thread>

#include "bench/bench_map_server.h"
#include "entities/player.h"
#include "movement/network_nav_mesh_agent_rubberbanding.h"
#include "net/fixed_call_ids.h"
#include "network_manager/client_connection.h"
#include "network_manager/network_manager_mmo.h"
#include "platform/engine/engine.h"
#include "platform/engine/job_pool.h"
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
    // Off the server's cores (a server started under taskset keeps its own to itself).
    cpu_set_t server{}, others{};
    if (sched_getaffinity(0, sizeof server, &server) == 0) {
        CPU_ZERO(&others);
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        for (long cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu)
            if (!CPU_ISSET(cpu, &server)) CPU_SET(cpu, &others);
        if (CPU_COUNT(&others) > 0) sched_setaffinity(0, sizeof others, &others);
    }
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

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU seconds of this process's threads, summed by thread name.
std::map<std::string, double> ThreadCpuByName() {
    std::map<std::string, double> out;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string name = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int k = 3; k <= 15 && rest >> field; ++k) {
            if (k == 14) utime = std::stod(field);
            if (k == 15) stime = std::stod(field);
        }
        out[name] += (utime + stime) / tick;
    }
    return out;
}

// Bytes the server has handed its connections' sockets.
double BytesSent(NetworkManagerMMO& m) {
    double sum = 0;
    for (const NetworkConnectionToClient& c : m.server().connections()) sum += static_cast<double>(c.bytesSent);
    return sum;
}

// Where the frame's time goes, from hooks at the edges of the phases: the network's receive, the
// physics (the sync and each fixed step's), the network's send, and the rest (the game's updates,
// timers and routines).
struct FramePhases {
    using C = std::chrono::steady_clock;
    C::time_point mark;
    double receive = 0, physics = 0, send = 0;
    std::vector<FrameLoop::HookId> hooks;
    void Attach() {
        auto at = [this](FramePhase phase, int order, double FramePhases::*into, bool start) {
            hooks.push_back(FrameLoop::AddHook(phase, [this, into, start] {
                const auto now = C::now();
                if (!start) this->*into += std::chrono::duration<double>(now - mark).count();
                mark = now;
            }, order));
        };
        constexpr int kFirst = -1000000000, kLast = 1000000000;
        at(FramePhase::EarlyUpdate, kFirst, &FramePhases::receive, true);
        at(FramePhase::EarlyUpdate, 999, &FramePhases::receive, false);   // the physics sync is at 1000
        at(FramePhase::EarlyUpdate, 1001, &FramePhases::physics, false);
        at(FramePhase::FixedUpdate, kFirst, &FramePhases::physics, true);
        at(FramePhase::FixedUpdate, kLast, &FramePhases::physics, false);
        at(FramePhase::PostLateUpdate, kFirst, &FramePhases::send, true);
        at(FramePhase::PostLateUpdate, kLast, &FramePhases::send, false);
    }
    void Detach() {
        for (auto id : hooks) FrameLoop::RemoveHook(id);
        hooks.clear();
    }
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double Mean(const std::vector<double>& v) {
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

void BM_CrowdFight(benchmark::State& state) {
    const int kPlayers = static_cast<int>(state.range(0));
    const int kMonsters = static_cast<int>(state.range(1));
    JobPool::SetSharedThreads(static_cast<int>(state.range(2)));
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
        std::vector<double> frames, cpu;
        // (5 s and 15 s of frames at the step; a server that cannot keep up stops at a minute.)
        auto runFrames = [&](int count, double limitSeconds, bool measure) {
            auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
            for (int f = 0; f < count && Clock::now() < until; ++f) {
                auto t0 = Clock::now();
                const double c0 = ThreadCpuSeconds();
                FrameLoop::RunFrame();
                double used = Seconds(Clock::now() - t0);
                if (measure) {
                    frames.push_back(used);
                    cpu.push_back(ThreadCpuSeconds() - c0);
                }
                if (used < step) std::this_thread::sleep_for(std::chrono::duration<double>(step - used));
            }
        };
        runFrames(250, 20, false);
        const auto refusedBefore = NetworkNavMeshAgentRubberbanding::refusedReports;
        FramePhases phases;
        phases.Attach();
        const auto threadsBefore = ThreadCpuByName();
        const double writtenBefore = BytesSent(*m);
        const auto measureStart = Clock::now();
        runFrames(750, 60, true);
        const double measured = Seconds(Clock::now() - measureStart);
        const double written = BytesSent(*m) - writtenBefore;
        const auto threadsAfter = ThreadCpuByName();
        phases.Detach();
        const auto refused = NetworkNavMeshAgentRubberbanding::refusedReports - refusedBefore;
        // Where the players stand and what they see, at the end.
        Vector3 town{};
        if (SceneObject* point = Scene::Find("SpawnPositionForOptimisation")) town = point->transform().position();
        double distance = 0, seen = 0;
        int near = 0, standing = 0;
        for (const NetworkConnectionToClient& c : m->server().connections()) {
            if (!c.identity) continue;
            Vector3 d = c.identity->transform().position() - town;
            d.y = 0;
            distance += d.magnitude();
            near += d.magnitude() <= 20.0f;
            seen += static_cast<double>(c.observing.size());
            ++standing;
        }
        std::size_t objects = 0;
        for (NetworkIdentity* id : Scene::FindComponents<NetworkIdentity>()) objects += id->netId() != 0;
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
        state.counters["job_threads"] = static_cast<double>(JobPool::Shared().threads());
        state.counters["cpu_mean_share"] = Mean(cpu) / step;
        state.counters["cpu_p99_share"] = Percentile(cpu, 0.99) / step;
        state.counters["cpu_max_share"] = Percentile(cpu, 1.0) / step;
        state.counters["frame_mean_share"] = Mean(frames) / step;
        state.counters["frame_p99_share"] = Percentile(frames, 0.99) / step;
        state.counters["frame_max_share"] = Percentile(frames, 1.0) / step;
        const double n = static_cast<double>(std::max<std::size_t>(frames.size(), 1));
        state.counters["phase_receive_share"] = phases.receive / n / step;
        state.counters["phase_physics_share"] = phases.physics / n / step;
        state.counters["phase_send_share"] = phases.send / n / step;
        state.counters["phase_rest_share"] = (Mean(frames) * n - phases.receive - phases.physics - phases.send) / n / step;
        for (const auto& [name, seconds] : threadsAfter) {
            const auto before = threadsBefore.find(name);
            state.counters["thread_cores_" + name] = (seconds - (before == threadsBefore.end() ? 0.0 : before->second)) / measured;
        }
        state.counters["players_mean_m_from_town"] = standing ? distance / standing : 0.0;
        state.counters["players_within_20m_share"] = standing ? static_cast<double>(near) / standing : 0.0;
        state.counters["objects_seen_per_player"] = standing ? seen / standing : 0.0;
        state.counters["observers_per_object"] = objects ? seen / static_cast<double>(objects) : 0.0;
        state.counters["bytes_per_player_second"] = standing && measured > 0 ? written / standing / measured : 0.0;
        state.counters["refused_moves_per_frame"] = static_cast<double>(refused) / n;
        state.counters["frames_measured"] = static_cast<double>(frames.size());
        // Let the server notice the disconnects (each saves its character).
        for (int f = 0; f < 200 && !m->server().connections().empty(); ++f) FrameLoop::RunFrame();
    }
    Engine::ResetForTests();
    Database::Reset();
    JobPool::SetSharedThreads(0);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
// The town fight, the stress fight, and a small one for a quick look.
BENCHMARK(BM_CrowdFight)
    ->ArgNames({"players", "monsters", "threads"})
    ->Args({1000, 1000, 0})
    ->Args({1000, 1000, 1})
    ->Args({2000, 5000, 0})
    ->Args({200, 1000, 0})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
