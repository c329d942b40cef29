// Memory of the map server's transport under peers that each send half of a 60 KB frame and stop,
// at production settings: the resident size before, while they hold their halves, and after they
// have closed. Arguments: peers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "net/tcp_transport.h"

namespace {

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int Connected(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Polls for a while so that the I/O thread reads what has come and the events are taken.
void Settle(TcpServerTransport& t, std::chrono::milliseconds how) {
    auto end = std::chrono::steady_clock::now() + how;
    while (std::chrono::steady_clock::now() < end) {
        t.Poll();
        t.Events().clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BM_HalfFrames(benchmark::State& state) {
    const int peers = static_cast<int>(state.range(0));
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < static_cast<rlim_t>(2 * peers + 100)) {
        state.SkipWithError("too few descriptors");
        return;
    }
    const std::vector<uint8_t> half(4 + 30000, 7);
    std::vector<uint8_t> frame = half;
    frame[0] = 0, frame[1] = 0, frame[2] = 0xEA, frame[3] = 0x60;  // a 60,000-byte frame, half sent
    double before = 0, held = 0, after = 0, unfinished = 0;
    for (auto _ : state) {
        TransportGuards guards;
        guards.maxConnections = 3000;  // the map server's setting
        TcpServerTransport t({}, guards);
        const uint16_t port = t.Listen(0, "127.0.0.1");
        Settle(t, std::chrono::milliseconds(50));
        before = ResidentMb();
        std::vector<int> fds;
        for (int i = 0; i < peers; ++i) {
            int fd = Connected(port);
            if (fd < 0) break;
            (void)!::write(fd, frame.data(), frame.size());
            fds.push_back(fd);
        }
        Settle(t, std::chrono::milliseconds(1500));
        held = ResidentMb();
        unfinished = static_cast<double>(t.UnfinishedInputBytes()) / (1024.0 * 1024.0);
        for (int fd : fds) ::close(fd);
        Settle(t, std::chrono::milliseconds(1500));
        after = ResidentMb();
        t.Stop();
    }
    state.counters["rss_before_mb"] = before;
    state.counters["rss_held_mb"] = held;
    state.counters["rss_after_close_mb"] = after;
    state.counters["unfinished_mb"] = unfinished;
}
BENCHMARK(BM_HalfFrames)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
