// A recorded fight's state traffic, replayed on a real server with real sockets: what each
// client receives is the same byte for byte whether the state pass runs on one thread or on
// the job pool's several.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#define ASIO_STANDALONE
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "net/batcher.h"
#include "net/fast_sync.h"
#include "net/interest_manager.h"
#include "net/messages.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/engine.h"
#include "platform/engine/job_pool.h"

namespace {

// Each object is seen by a window of connections around its place on a ring.
class RingInterest : public InterestManager {
public:
    std::vector<NetworkConnectionToClient*> conns;
    std::map<const NetworkIdentity*, std::size_t> place, width;
    bool OnCheckObserver(NetworkIdentity& id, NetworkConnectionToClient& c) override {
        for (std::size_t k = 0; k < Width(id); ++k)
            if (conns[(place[&id] + k) % conns.size()] == &c) return true;
        return false;
    }
    void OnRebuildObservers(NetworkIdentity& id, ObserverSet& out) override {
        for (std::size_t k = 0; k < Width(id); ++k) out.Add(conns[(place[&id] + k) % conns.size()]);
    }
    std::size_t Width(const NetworkIdentity& id) { return width.contains(&id) ? width[&id] : 24; }
};

struct Received {
    std::size_t frames = 0, messages = 0, bytes = 0;
    std::uint64_t hash = 1469598103934665603ULL;
    bool operator==(const Received&) const = default;
};

// The far ends of the connections, read on a thread of their own; a connection is done once the
// frame holding the closing ping has come.
class FarEnds {
public:
    static constexpr double kClosing = -7.0;
    void Add(int fd) { ends_.push_back({fd, POLLIN, 0}); }
    void Start() {
        streams_.resize(ends_.size());
        done_.assign(ends_.size(), false);
        reader_ = std::thread([this] { Read(); });
    }
    // Every stream cut into frames and entries, in connection order.
    std::vector<Received> Finish() {
        reader_.join();
        std::vector<Received> out;
        for (const std::vector<uint8_t>& s : streams_) {
            Received r;
            for (std::size_t at = 0; at + 4 <= s.size();) {
                const std::size_t n = (std::size_t{s[at]} << 24) | (std::size_t{s[at + 1]} << 16) | (std::size_t{s[at + 2]} << 8) | s[at + 3];
                const std::span<const uint8_t> frame(s.data() + at + 4, n);
                double remote = 0;
                ReadBatch(frame, remote, [&](std::span<const uint8_t>) { ++r.messages; });
                ++r.frames;
                at += 4 + n;
            }
            for (uint8_t b : s) r.hash = (r.hash ^ b) * 1099511628211ULL;
            r.bytes = s.size();
            out.push_back(r);
        }
        for (const pollfd& e : ends_) ::close(e.fd);
        return out;
    }
    bool timedOut = false;

private:
    void Read() {
        std::vector<uint8_t> buffer(1 << 16);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::size_t left = ends_.size();
        while (left > 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                timedOut = true;
                return;
            }
            if (::poll(ends_.data(), ends_.size(), 20) <= 0) continue;
            for (std::size_t i = 0; i < ends_.size(); ++i) {
                if (done_[i] || !(ends_[i].revents & (POLLIN | POLLHUP))) continue;
                const ssize_t n = ::recv(ends_[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n <= 0) {
                    if (n == 0) done_[i] = true, --left;
                    continue;
                }
                streams_[i].insert(streams_[i].end(), buffer.begin(), buffer.begin() + n);
                if (Closed(streams_[i])) done_[i] = true, --left;
            }
        }
    }
    // Whether the stream ends with a whole frame whose last entry is the closing ping.
    static bool Closed(const std::vector<uint8_t>& s) {
        std::size_t at = 0, last = 0;
        bool whole = false;
        while (at + 4 <= s.size()) {
            const std::size_t n = (std::size_t{s[at]} << 24) | (std::size_t{s[at + 1]} << 16) | (std::size_t{s[at + 2]} << 8) | s[at + 3];
            if (at + 4 + n > s.size()) return false;
            last = at;
            at += 4 + n;
            whole = at == s.size();
        }
        if (!whole) return false;
        const std::size_t n = s.size() - last - 4;
        // The ping is a 10-byte entry: its size, its id and the time.
        if (n < 8 + 11) return false;
        NetworkReader r(std::span<const uint8_t>(s.data() + s.size() - 11, 11));
        return r.ReadByte() == 10 && r.ReadUShort() == PingMessage::Id && r.ReadDouble() == kClosing;
    }
    std::vector<pollfd> ends_;
    std::vector<std::vector<uint8_t>> streams_;
    std::vector<bool> done_;
    std::thread reader_;
};

std::vector<Received> ReplaySends(int threads) {
    constexpr std::size_t kConns = 150, kObjects = 400;
    Engine::ResetForTests();
    JobPool::SetSharedThreads(threads);
    FarEnds ends;
    {
        NetworkServer server;
        double now = 1.0;
        server.clock = [&now] { return now; };
        RingInterest interest;
        server.SetInterestManager(&interest);
        const uint16_t port = server.Listen(0, "127.0.0.1");
        // One at a time, so that the k-th socket is the k-th connection.
        for (std::size_t i = 0; i < kConns; ++i) {
            asio::io_context io;
            asio::ip::tcp::socket s(io);
            s.connect({asio::ip::make_address("127.0.0.1"), port});
            ends.Add(s.release());
            for (int wait = 0; wait < 5000 && server.connections().size() <= i; ++wait) {
                server.NetworkEarlyUpdate();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        EXPECT_EQ(server.connections().size(), kConns);
        ends.Start();
        for (NetworkConnectionToClient& c : server.connections()) {
            c.isReady = true;
            interest.conns.push_back(&c);
        }
        std::mt19937 rng(5);
        std::vector<FastSync*> syncs;
        std::vector<OnlyOwnerSync*> owned;
        for (std::size_t i = 0; i < kObjects; ++i) {
            SceneObject& o = SceneObject::Create(i < kConns ? "player" : "monster");
            auto& id = o.AddComponent<NetworkIdentity>();
            id.assetId = 3;
            syncs.push_back(&o.AddComponent<FastSync>());
            syncs.back()->SetSyncInterval(0);
            // Players first, each owned by its connection and standing in its own crowd; monsters
            // in a few crowds of their own.
            NetworkConnectionToClient* owner = i < kConns ? interest.conns[i] : nullptr;
            if (owner) {
                owned.push_back(&o.AddComponent<OnlyOwnerSync>());
                owned.back()->SetSyncInterval(0);
            }
            interest.place[&id] = i < kConns ? (i / 10) * 10 : (i % 6) * 25;
            server.Spawn(o, owner);
        }
        for (int frame = 0; frame < 40; ++frame) {
            // Half way the crowd scatters: every object its own observers, all changing (each
            // connection then takes its messages in one pass over what it observes).
            if (frame == 20) {
                for (auto& [id, place] : interest.place) {
                    place = id->netId() % kConns;
                    interest.width[id] = 16 + 2 * (id->netId() / kConns);
                }
                server.RebuildAllObservers();
            }
            for (FastSync* s : syncs)
                if (frame >= 20 || rng() % 3 == 0) s->state = frame * 1000 + static_cast<int32_t>(rng() % 1000);
            for (OnlyOwnerSync* g : owned)
                if (rng() % 4 == 0) g->gold = static_cast<int64_t>(rng() % 100000);
            now += 0.02;
            server.NetworkLateUpdate();
            server.NetworkEarlyUpdate();
        }
        for (NetworkConnectionToClient& c : server.connections()) c.Send(PingMessage{FarEnds::kClosing});
        server.NetworkLateUpdate();
        const std::vector<Received> got = ends.Finish();
        EXPECT_FALSE(ends.timedOut);
        server.SetInterestManager(nullptr);
        server.Shutdown();
        Engine::ResetForTests();
        JobPool::SetSharedThreads(0);
        return got;
    }
}

TEST(SendReplay, EveryClientReceivesTheSameBytesWithOneThreadAndWithSeveral) {
    const std::vector<Received> one = ReplaySends(1);
    ASSERT_EQ(one.size(), 150u);
    std::size_t messages = 0;
    for (const Received& r : one) {
        EXPECT_GT(r.frames, 20u);
        messages += r.messages;
    }
    EXPECT_GT(messages, 150u * 200u);
    for (int threads : {3, 6}) {
        const std::vector<Received> many = ReplaySends(threads);
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t c = 0; c < one.size(); ++c) {
            EXPECT_EQ(many[c].messages, one[c].messages) << "connection " << c << ", " << threads << " threads";
            EXPECT_EQ(many[c].hash, one[c].hash) << "connection " << c << ", " << threads << " threads";
        }
    }
}

}  // namespace
