// Encoding and decoding a batch of typical messages, beside a plain copy of the same bytes; the
// transport's poll; the calls a fighting crowd sends to observers, then the send phase; and the
// send phase alone.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define ASIO_STANDALONE
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "net/batcher.h"
#include "net/game_types.h"
#include "net/messages.h"
#include "net/network_server.h"
#include "net/tcp_transport.h"
#include "net/wire_batch.h"
#include "platform/engine/engine.h"

namespace {

// A frame of 64 messages, and one as full as the batcher lets a frame grow (its threshold).
constexpr int64_t TypicalCount = 64;
constexpr int64_t FullBatchCount = 430;

std::vector<ObjectStateMessage> TypicalMessages(int64_t count) {
    // The messages view their payloads, which live as long as the program.
    static const std::vector<std::vector<uint8_t>> payloads = [] {
        std::vector<std::vector<uint8_t>> all;
        for (uint32_t i = 0; i < FullBatchCount; ++i) {
            NetworkWriter payload;
            payload.WriteCompact(3);
            payload.WriteByte(20);
            payload.WriteULong(0);
            payload.WriteULong(0x3);
            payload.WriteInt(1);
            payload.WriteInt(static_cast<int32_t>(i));
            payload.WriteByte(0);
            all.push_back(payload.ToVector());
        }
        return all;
    }();
    std::vector<ObjectStateMessage> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back({i + 1, payloads[i]});
    return out;
}

// As a connection sends: each message written into the open batch of the connection's own
// batcher, which keeps its buffer from frame to frame; the frame goes to the socket from there.
template <class SendFrame>
void EncodeBatch(Batcher& batcher, const std::vector<ObjectStateMessage>& messages, SendFrame&& sendFrame) {
    size_t size = 0;
    for (const auto& m : messages) AppendMessage(batcher, m, 1.0, size);
    batcher.Flush(sendFrame);
}

std::vector<uint8_t> EncodeFrame(int64_t count) {
    Batcher batcher;
    std::vector<uint8_t> frame;
    int frames = 0;
    EncodeBatch(batcher, TypicalMessages(count), [&](std::span<const uint8_t> f) {
        frame.assign(f.begin(), f.end());
        ++frames;
    });
    if (frames != 1) throw std::logic_error("the messages took more than one frame");
    return frame;
}

void BM_EncodeBatch(benchmark::State& state) {
    auto messages = TypicalMessages(state.range(0));
    Batcher batcher;
    size_t bytes = 0;
    for (auto _ : state) {
        EncodeBatch(batcher, messages, [&](std::span<const uint8_t> frame) {
            bytes = frame.size();
            benchmark::DoNotOptimize(frame.data());
            benchmark::ClobberMemory();
        });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeBatch)->Arg(TypicalCount)->Arg(FullBatchCount);

void BM_DecodeBatch(benchmark::State& state) {
    auto frame = EncodeFrame(state.range(0));
    for (auto _ : state) {
        double remote = 0;
        uint32_t sum = 0;
        ReadBatch(frame, remote, [&](std::span<const uint8_t> entry) {
            NetworkReader r(entry);
            // A receiver looks at the id before it reads the fields.
            if (r.ReadUShort() != ObjectStateMessage::Id) throw WireReadError("unexpected message id");
            auto m = ObjectStateMessage::Deserialize(r);
            sum += m.netId + static_cast<uint32_t>(m.payload.size());
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_DecodeBatch)->Arg(TypicalCount)->Arg(FullBatchCount);

// The floor of any decode of this layout: each entry's place depends on the size byte of the one
// before, so walking the sizes alone is one load and one add after another.
void BM_WalkEntrySizes(benchmark::State& state) {
    auto frame = EncodeFrame(state.range(0));
    for (auto _ : state) {
        const uint8_t* data = frame.data();
        benchmark::DoNotOptimize(data);
        uint32_t sum = 0;
        for (size_t at = 8; at < frame.size(); at += 1 + size_t{data[at]}) sum += data[at];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_WalkEntrySizes)->Arg(TypicalCount)->Arg(FullBatchCount);

// The yardstick: copying the same bytes once.
void BM_PlainCopy(benchmark::State& state) {
    auto frame = EncodeFrame(state.range(0));
    std::vector<uint8_t> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_PlainCopy)->Arg(TypicalCount)->Arg(FullBatchCount);

// Single messages, each written alone into a writer as a send does, read alone as a receive
// does, and copied alone: a mix of the three kinds a fight sends most (state, calls, spawns).
struct SingleMessages {
    std::vector<ObjectStateMessage> states;
    std::vector<ClientCallMessage> calls;
    std::vector<ObjectSpawnMessage> spawns;
    std::vector<std::vector<uint8_t>> encoded;  // each with its id, in the order above
    size_t bytes = 0;
};

const SingleMessages& TheSingleMessages() {
    static const SingleMessages all = [] {
        SingleMessages s;
        s.states = TypicalMessages(TypicalCount / 2);
        static const uint8_t args[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        static const uint8_t spawnPayload[40] = {3, 20};
        for (uint32_t i = 0; i < TypicalCount / 4; ++i) {
            s.calls.push_back({i + 1, 2, static_cast<uint16_t>(33978 + i), args});
            ObjectSpawnMessage m;
            m.netId = i + 100;
            m.assetId = 7;
            m.position = {1.0f * static_cast<float>(i), 2, 3};
            m.payload = spawnPayload;
            s.spawns.push_back(m);
        }
        auto encode = [&](const auto& m) {
            NetworkWriter w;
            WriteMessage(w, m);
            s.encoded.push_back(w.ToVector());
            s.bytes += w.Position();
        };
        for (const auto& m : s.states) encode(m);
        for (const auto& m : s.calls) encode(m);
        for (const auto& m : s.spawns) encode(m);
        return s;
    }();
    return all;
}

void BM_EncodeSingleMessages(benchmark::State& state) {
    const SingleMessages& s = TheSingleMessages();
    NetworkWriter w;
    w.SetCapacity(1500);
    auto one = [&](const auto& m) {
        w.Reset();
        WriteMessage(w, m);
        benchmark::DoNotOptimize(w.Data());
        benchmark::ClobberMemory();
    };
    for (auto _ : state) {
        for (const auto& m : s.states) one(m);
        for (const auto& m : s.calls) one(m);
        for (const auto& m : s.spawns) one(m);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_EncodeSingleMessages);

void BM_DecodeSingleMessages(benchmark::State& state) {
    const SingleMessages& s = TheSingleMessages();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const auto& bytes : s.encoded) {
            NetworkReader r(bytes);
            switch (r.ReadUShort()) {
            case ObjectStateMessage::Id: {
                auto m = ObjectStateMessage::Deserialize(r);
                sum += m.netId + static_cast<uint32_t>(m.payload.size());
                break;
            }
            case ClientCallMessage::Id: {
                auto m = ClientCallMessage::Deserialize(r);
                sum += m.netId + m.callId + static_cast<uint32_t>(m.payload.size());
                break;
            }
            case ObjectSpawnMessage::Id: {
                auto m = ObjectSpawnMessage::Deserialize(r);
                sum += m.netId + m.assetId + static_cast<uint32_t>(m.position.x);
                break;
            }
            default: throw WireReadError("unexpected message id");
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_DecodeSingleMessages);

// The yardstick for single messages: each message's bytes copied alone.
void BM_PlainCopySingleMessages(benchmark::State& state) {
    const SingleMessages& s = TheSingleMessages();
    std::vector<uint8_t> copy(1500);
    for (auto _ : state) {
        for (const auto& bytes : s.encoded) {
            std::memcpy(copy.data(), bytes.data(), bytes.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_PlainCopySingleMessages);

// The frame loop's side of the server transport: each of many connections sends one small frame
// during the step, and the poll that hands them on (with the frame loop taking every event) is timed.
void BM_TransportPoll(benchmark::State& state) {
    const auto peers = static_cast<size_t>(state.range(0));
    TcpServerTransport server;
    const uint16_t port = server.Listen(0, "127.0.0.1");
    asio::io_context io;
    std::vector<asio::ip::tcp::socket> clients;
    for (size_t i = 0; i < peers; ++i) {
        clients.emplace_back(io);
        clients.back().connect({asio::ip::make_address("127.0.0.1"), port});
        clients.back().set_option(asio::ip::tcp::no_delay(true));
    }
    size_t connected = 0;
    while (connected < peers) {
        server.Poll();
        for (const auto& e : server.Events()) connected += e.kind == TransportEventKind::Connected;
        server.Events().clear();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::vector<uint8_t> frame(4 + 40, 7);
    frame[0] = frame[1] = frame[2] = 0;
    frame[3] = 40;
    size_t polls = 0;
    for (auto _ : state) {
        for (auto& c : clients) asio::write(c, asio::buffer(frame));
        std::chrono::duration<double> spent{0};
        size_t frames = 0;
        while (frames < peers) {
            // The rest of the step, in which the I/O thread reads.
            std::this_thread::sleep_for(std::chrono::microseconds(500 + peers));
            const auto start = std::chrono::steady_clock::now();
            server.Poll();
            auto& events = server.Events();
            while (!events.empty()) {
                frames += events.front().kind == TransportEventKind::Data;
                events.pop_front();
            }
            spent += std::chrono::steady_clock::now() - start;
            ++polls;
        }
        state.SetIterationTime(spent.count());
    }
    state.counters["polls_per_round"] = benchmark::Counter(static_cast<double>(polls) / state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * peers));
}
BENCHMARK(BM_TransportPoll)->Arg(500)->Arg(2000)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Each object is observed by a run of `width` connections that starts where its index says.
class RunInterest : public InterestManager {
public:
    std::vector<NetworkConnectionToClient*> conns;
    std::size_t width = 0;
    bool OnCheckObserver(NetworkIdentity&, NetworkConnectionToClient&) override { return false; }
    void OnRebuildObservers(NetworkIdentity& identity, ObserverSet& out) override {
        const std::size_t first = identity.netId() * 7919 % conns.size();
        for (std::size_t k = 0; k < width; ++k) out.Add(conns[(first + k) % conns.size()]);
    }
};

// The calling thread's CPU time: beside the wall time of a timed part, what it costs where other
// processes on the machine take turns with it.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// `players` connections of a real server on sockets of their own to this process, ready; a
// thread drains their far ends.
class SocketCrowd {
public:
    explicit SocketCrowd(std::size_t players, InterestManager* interest = nullptr) {
        Engine::ResetForTests();
        server.clock = [] { return 1.0; };
        if (interest) server.SetInterestManager(interest);
        const uint16_t port = server.Listen(0, "127.0.0.1");
        for (std::size_t i = 0; i < players; ++i) {
            asio::io_context io;
            asio::ip::tcp::socket s(io);
            s.connect({asio::ip::make_address("127.0.0.1"), port});
            ends_.push_back({s.release(), POLLIN, 0});
        }
        while (server.connections().size() < players) {
            server.NetworkEarlyUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (NetworkConnectionToClient& c : server.connections()) {
            c.isReady = true;
            conns.push_back(&c);
        }
        drain_ = std::thread([this] {
            std::vector<uint8_t> sink(256 * 1024);
            while (!stop_)
                if (::poll(ends_.data(), ends_.size(), 10) > 0)
                    for (const pollfd& e : ends_)
                        if (e.revents & POLLIN) (void)::recv(e.fd, sink.data(), sink.size(), MSG_DONTWAIT);
        });
    }
    ~SocketCrowd() {
        server.SetInterestManager(nullptr);
        server.Shutdown();
        stop_ = true;
        drain_.join();
        for (const pollfd& e : ends_) ::close(e.fd);
        Engine::ResetForTests();
    }
    SocketCrowd(const SocketCrowd&) = delete;
    SocketCrowd& operator=(const SocketCrowd&) = delete;

    // The rest of the step, in which the transport's thread writes, after the next frame's receive.
    void RestOfStep() {
        server.NetworkEarlyUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    NetworkServer server;
    std::vector<NetworkConnectionToClient*> conns;

private:
    std::vector<pollfd> ends_;
    std::atomic<bool> stop_{false};
    std::thread drain_;
};

// A fighting crowd's calls: `players` connections on sockets, `objects` objects each observed by
// `width` of them, and `calls` remote calls a frame, each written once and added to every
// observer's batch. Between two calls the frame reads a few lines spread over 64 MB, as the
// game's own updates do, so that the connections are as cold as in play (that part is not timed).
// Timed: the calls, then the send phase (the batches flushed and handed to the transport's thread).
void BM_CallsToObservers(benchmark::State& state) {
    const auto players = static_cast<std::size_t>(state.range(0));
    const auto objects = static_cast<std::size_t>(state.range(1));
    const auto calls = static_cast<std::size_t>(state.range(3));
    RunInterest interest;
    interest.width = static_cast<std::size_t>(state.range(2));
    SocketCrowd crowd(players, &interest);
    NetworkServer& server = crowd.server;
    interest.conns = crowd.conns;
    std::vector<NetworkIdentity*> spawned;
    for (std::size_t i = 0; i < objects; ++i) {
        SceneObject& o = SceneObject::Create("monster");
        spawned.push_back(&o.AddComponent<NetworkIdentity>());
        server.Spawn(o);
        if (i % 100 == 0) server.NetworkLateUpdate();  // the spawns' batches go
    }
    server.NetworkLateUpdate();
    std::vector<uint64_t> noise(std::size_t{8} << 20);
    uint64_t seed = 88172645463325252ULL, sum = 0;
    const uint8_t payload[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::size_t next = 0;
    double cpu = 0;
    for (auto _ : state) {
        std::chrono::duration<double> spent{0};
        for (std::size_t k = 0; k < calls; ++k) {
            for (int n = 0; n < 32; ++n) {
                seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
                sum += noise[seed % noise.size()];
            }
            next = (next + 2503) % objects;
            ClientCallMessage m;
            m.netId = spawned[next]->netId();
            m.callId = 33978;
            m.payload = payload;
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadCpuSeconds();
            server.SendToObservers(*spawned[next], m);
            cpu += ThreadCpuSeconds() - cpuStart;
            spent += std::chrono::steady_clock::now() - start;
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        server.NetworkLateUpdate();
        cpu += ThreadCpuSeconds() - cpuStart;
        spent += std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        crowd.RestOfStep();
    }
    state.counters["thread_cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * calls * interest.width));
}
BENCHMARK(BM_CallsToObservers)->Args({2000, 7000, 330, 500})->UseManualTime()->Unit(benchmark::kMillisecond);

// The send phase alone, as a fighting crowd's frame ends: each of `players` connections on
// sockets holds `messages` short messages of its own and `runs` runs of state messages that it
// shares with others (as the state pass leaves them), and the frame's other work has pushed its
// batches out of the caches (a sweep over 64 MB, not timed). Timed: the batches flushed and
// handed to the transport's thread.
void BM_FlushToSockets(benchmark::State& state) {
    const auto players = static_cast<std::size_t>(state.range(0));
    const auto messages = static_cast<std::size_t>(state.range(1));
    const auto runs = static_cast<std::size_t>(state.range(2));
    SocketCrowd crowd(players);
    // Sixteen groups' runs of 24 state messages of 60 bytes, laid out as batch entries.
    constexpr std::size_t kGroups = 16, kEntries = 24, kSize = 60;
    std::vector<uint32_t> ends;
    for (std::size_t k = 1; k <= kEntries; ++k) ends.push_back(static_cast<uint32_t>(k * (1 + kSize)));
    std::shared_ptr<NetworkWriter> block;
    std::vector<uint64_t> noise(std::size_t{8} << 20);
    uint64_t sum = 0;
    std::vector<uint8_t> message(30, 9);
    double cpu = 0;
    message[0] = 0x21;
    for (auto _ : state) {
        // A block the transport still holds is not written over.
        if (!block || block.use_count() > 1) block = std::make_shared<NetworkWriter>();
        block->Reset();
        for (std::size_t g = 0; g < kGroups; ++g)
            for (std::size_t k = 0; k < kEntries; ++k) {
                block->WriteByte(static_cast<uint8_t>(kSize));
                for (std::size_t b = 0; b < kSize; ++b) block->WriteByte(static_cast<uint8_t>(g + k + b));
            }
        const std::shared_ptr<const void> keep = block;
        const std::size_t groupBytes = kEntries * (1 + kSize);
        for (std::size_t i = 0; i < crowd.conns.size(); ++i) {
            NetworkConnectionToClient& c = *crowd.conns[i];
            for (std::size_t m = 0; m < messages; ++m) c.SendWritten(message, "Test");
            for (std::size_t r = 0; r < runs; ++r) {
                const std::size_t g = (i * 7 + r * 5) % kGroups;
                c.SendEntries({block->Data() + g * groupBytes, groupBytes}, ends, keep);
            }
        }
        for (std::size_t at = 0; at < noise.size(); at += 8) sum += noise[at];
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        crowd.server.NetworkLateUpdate();
        cpu += ThreadCpuSeconds() - cpuStart;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        crowd.RestOfStep();
    }
    state.counters["thread_cpu_us"] = 1e6 * cpu / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * players));
}
BENCHMARK(BM_FlushToSockets)->Args({2000, 20, 0})->Args({2000, 20, 3})->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
