// The login road under load, on 127.0.0.1. This process runs one map server (scene "rizador",
// SQLite); a forked child runs 500 clients that log in from a game scene and are spawned at once.
// Reported: connect-to-spawn times, the server's frame times during the burst and with 500 idle
// players, as a share of the fixed time step. Beside it, the cost of one password check and of
// the slice the server runs per frame.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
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
#include "entities/entity_settings.h"
#include "network_manager/client_connection.h"
#include "network_manager/credential_check.h"
#include "network_manager/network_manager_mmo.h"
#include "platform/engine/engine.h"
#include "server/db/database.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kClients = 500;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the calling thread: on a shared machine the wall time of a frame also holds the
// time the thread waited for a core.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The child: 500 clients in a game scene; reports the spawn times on the pipe, then idles.
[[noreturn]] void RunClients(uint16_t port, const std::vector<int32_t>& ids, int out) {
    StartBenchClients();
    std::vector<std::unique_ptr<ClientConnection>> clients;
    std::vector<Clock::time_point> start(kClients);
    std::vector<double> latency(kClients, -1);
    for (int i = 0; i < kClients; ++i) {
        auto c = ConnectBenchClient("bench" + std::to_string(i), ids[static_cast<std::size_t>(i)], port);
        start[static_cast<std::size_t>(i)] = Clock::now();
        clients.push_back(std::move(c));
    }
    int spawned = 0;
    auto deadline = Clock::now() + std::chrono::seconds(600);
    while (spawned < kClients && Clock::now() < deadline) {
        FrameLoop::RunFrame();
        for (int i = 0; i < kClients; ++i) {
            auto& c = clients[static_cast<std::size_t>(i)];
            if (latency[static_cast<std::size_t>(i)] < 0 && c->client().localPlayer()) {
                latency[static_cast<std::size_t>(i)] = Seconds(Clock::now() - start[static_cast<std::size_t>(i)]);
                ++spawned;
            }
        }
    }
    std::vector<double> got;
    for (double l : latency)
        if (l >= 0) got.push_back(l);
    std::sort(got.begin(), got.end());
    double mean = got.empty() ? 0 : std::accumulate(got.begin(), got.end(), 0.0) / static_cast<double>(got.size());
    char line[256];
    double p99 = got.empty() ? 0 : got[std::min(got.size() - 1, got.size() * 99 / 100)];
    int n = std::snprintf(line, sizeof line, "%d %f %f %f %f\n", spawned, mean, got.empty() ? 0 : got[got.size() / 2],
                          got.empty() ? 0 : got.back(), p99);
    ssize_t ignored = write(out, line, static_cast<std::size_t>(n));
    (void)ignored;
    while (true) {
        FrameLoop::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void BM_Login500ClientsThenIdle(benchmark::State& state) {
    // The clients' process is forked before the server starts its password workers (a fork
    // copies no thread); it waits for the port and the character ids.
    int toChild[2], pipeFd[2];
    if (pipe(toChild) != 0 || pipe(pipeFd) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        close(toChild[1]);
        close(pipeFd[0]);
        uint16_t port = 0;
        std::vector<int32_t> ids(kClients);
        if (!ReadAll(toChild[0], &port, sizeof port) || !ReadAll(toChild[0], ids.data(), ids.size() * sizeof(int32_t)))
            _exit(0);
        RunClients(port, ids, pipeFd[1]);
    }
    close(toChild[0]);
    close(pipeFd[1]);
    auto folder = OpenBenchMapServer("login-bench");
    // The production cost: every login of the burst runs the full hash.
    std::vector<int32_t> ids = CreateBenchAccounts("bench", kClients, [](int i, CharacterRecord& c) {
        c.name = "Hero" + std::to_string(i);
        // Full bars, as in a crowd that has stood in town for a while (the load clamps
        // them to the character's maximum); regeneration then has nothing to send.
        c.health = c.mana = 1'000'000;
        c.str = c.dex = c.hp = c.mp = c.intt = 50;
    });
    Scene::LoadSceneNow("rizador");
    FrameLoop::RunFrame();
    NetworkManagerMMO* m = NetworkManagerMMO::singleton();
    if (!m || !m->serverActive()) {
        state.SkipWithError("the map server did not start");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return;
    }
    ExemptLoopbackClients(*m);
    m->settings.isChannelOpen = true;
    m->OpenEnterance();
    const double step = Time::fixedDeltaTime();

    for (auto _ : state) {
        uint16_t port = m->listeningPort();
        ssize_t sent = write(toChild[1], &port, sizeof port);
        sent += write(toChild[1], ids.data(), ids.size() * sizeof(int32_t));
        close(toChild[1]);
        if (sent != static_cast<ssize_t>(sizeof port + ids.size() * sizeof(int32_t))) {
            state.SkipWithError("cannot hand the port to the clients");
            break;
        }
        // The burst: frames as fast as they come, until the child reports every spawn.
        std::vector<double> burst;
        std::string report;
        auto deadline = Clock::now() + std::chrono::seconds(600);
        while (report.find('\n') == std::string::npos && Clock::now() < deadline) {
            auto t0 = Clock::now();
            FrameLoop::RunFrame();
            burst.push_back(Seconds(Clock::now() - t0));
            pollfd p{pipeFd[0], POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                char buf[256];
                ssize_t n = read(pipeFd[0], buf, sizeof buf);
                if (n > 0) report.append(buf, static_cast<std::size_t>(n));
                if (n == 0) break;
            }
        }
        // Idle: 500 players in the world, frames paced to the fixed step.
        std::vector<double> idle, idleCpu;
        for (int f = 0; f < 250; ++f) {
            auto t0 = Clock::now();
            double c0 = ThreadSeconds();
            FrameLoop::RunFrame();
            idleCpu.push_back(ThreadSeconds() - c0);
            double used = Seconds(Clock::now() - t0);
            idle.push_back(used);
            if (used < step) std::this_thread::sleep_for(std::chrono::duration<double>(step - used));
        }
        int players = 0;
        for (const NetworkConnectionToClient& c : m->server().connections())
            if (c.identity) ++players;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(pipeFd[0]);
        int spawned = 0;
        double mean = 0, median = 0, worst = 0, p99 = 0;
        std::sscanf(report.c_str(), "%d %lf %lf %lf %lf", &spawned, &mean, &median, &worst, &p99);
        auto avg = [](const std::vector<double>& v) {
            return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        };
        auto top = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        state.counters["spawned"] = spawned;
        state.counters["players_in_world"] = players;
        state.counters["connect_to_spawn_mean_ms"] = mean * 1000;
        state.counters["connect_to_spawn_median_ms"] = median * 1000;
        state.counters["connect_to_spawn_max_ms"] = worst * 1000;
        state.counters["connect_to_spawn_p99_ms"] = p99 * 1000;
        state.counters["burst_frame_max_share"] = top(burst) / step;
        state.counters["idle_frame_mean_share"] = avg(idle) / step;
        state.counters["idle_frame_max_share"] = top(idle) / step;
        state.counters["idle_frame_cpu_mean_share"] = avg(idleCpu) / step;
        // Let the server notice the 500 disconnects (each saves its character).
        for (int f = 0; f < 200 && !m->server().connections().empty(); ++f) FrameLoop::RunFrame();
    }
    Engine::ResetForTests();
    Database::Reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_Login500ClientsThenIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One whole check at the production round count, and the slice of it one frame step runs.
void BM_PasswordCheckWhole(benchmark::State& state) {
    std::string stored = Database::HashSecret("pw");
    for (auto _ : state) {
        CredentialCheck c("pw", stored);
        while (!c.Step(1 << 20)) {
        }
        benchmark::DoNotOptimize(c.Matches());
    }
}
BENCHMARK(BM_PasswordCheckWhole)->Unit(benchmark::kMillisecond);

void BM_PasswordCheckSlice256(benchmark::State& state) {
    std::string stored = Database::HashSecret("pw");
    auto c = std::make_unique<CredentialCheck>("pw", stored);
    for (auto _ : state) {
        if (c->Step(256)) c = std::make_unique<CredentialCheck>("pw", stored);
    }
}
BENCHMARK(BM_PasswordCheckSlice256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
