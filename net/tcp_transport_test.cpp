// The server transport's ends of a connection: what is sent before a close still arrives, and the
// frame loop hears of each close exactly once, whoever closes.
#include <gtest/gtest.h>

#define ASIO_STANDALONE
#include <asio.hpp>
#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "net/tcp_transport.h"

namespace {

using tcp = asio::ip::tcp;

std::vector<uint8_t> Pattern(size_t size, int seed) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
    return v;
}

// A server transport and one raw client socket connected to it.
struct Pair {
    TcpServerTransport server;
    asio::io_context io;
    tcp::socket client{io};
    int id = -1;
    std::vector<TransportEvent> seen;  // every event the server handed on, in order

    Pair() {
        uint16_t port = server.Listen(0, "127.0.0.1");
        client.connect({asio::ip::make_address("127.0.0.1"), port});
        EXPECT_TRUE(PumpUntil([&] { return id >= 0; }));
    }

    template <class Cond> bool PumpUntil(Cond cond, int polls = 3000) {
        for (int i = 0; i < polls; ++i) {
            Poll();
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void Poll() {
        server.Poll();
        Take();
    }
    void Take() {
        for (auto& e : server.Events()) {
            if (e.kind == TransportEventKind::Connected && id < 0) id = e.connectionId;
            seen.push_back(std::move(e));
        }
        server.Events().clear();
    }
    int Count(TransportEventKind kind) const {
        int n = 0;
        for (const auto& e : seen)
            if (e.kind == kind && e.connectionId == id) ++n;
        return n;
    }

    // Reads frames until the server closes; the bodies in order.
    std::vector<std::vector<uint8_t>> ReadToClose() {
        std::vector<std::vector<uint8_t>> frames;
        asio::error_code ec;
        while (true) {
            std::array<uint8_t, 4> h{};
            asio::read(client, asio::buffer(h), ec);
            if (ec) break;
            uint32_t len = (uint32_t{h[0]} << 24) | (uint32_t{h[1]} << 16) | (uint32_t{h[2]} << 8) | h[3];
            std::vector<uint8_t> body(len);
            asio::read(client, asio::buffer(body), ec);
            if (ec) break;
            frames.push_back(std::move(body));
        }
        EXPECT_EQ(ec, asio::error::eof) << ec.message();
        return frames;
    }
};

// A refusal sent and the connection closed at once: the peer reads everything, then the close.
// The large frame cannot go out in one write, so the close has to wait for the writes.
TEST(TcpTransport, FramesSentBeforeAGameCloseStillArrive) {
    struct Case {
        const char* what;
        bool pollBetween;  // a poll between the sends and the close
    };
    for (const Case& c : {Case{"closed at once", false}, Case{"closed a poll later", true}}) {
        SCOPED_TRACE(c.what);
        Pair p;
        const std::vector<std::vector<uint8_t>> sent = {Pattern(10, 1), Pattern(4 * 1024 * 1024, 2), Pattern(3, 3)};
        for (const auto& f : sent) p.server.Send(p.id, f);
        if (c.pollBetween) p.Poll();
        p.server.Disconnect(p.id);
        p.server.Send(p.id, Pattern(7, 9));  // after the close: ignored
        p.server.Disconnect(p.id);
        p.Take();
        EXPECT_EQ(p.Count(TransportEventKind::Disconnected), 1);
        std::vector<std::vector<uint8_t>> got;
        std::thread reader([&] { got = p.ReadToClose(); });
        p.PumpUntil([] { return false; }, 50);
        reader.join();
        EXPECT_EQ(got, sent);
        EXPECT_EQ(p.Count(TransportEventKind::Disconnected), 1);
        EXPECT_EQ(p.server.OpenPeers(), 0u);
    }
}

// A frame handed on in pieces goes out as one: a header over their total, then each in order.
TEST(TcpTransport, AFrameInPiecesArrivesAsOne) {
    Pair p;
    const std::vector<std::vector<uint8_t>> parts = {Pattern(8, 1), {}, Pattern(70000, 2), Pattern(1, 3)};
    std::vector<std::span<const uint8_t>> pieces(parts.begin(), parts.end());
    p.server.Send(p.id, FramePieces(pieces));
    p.server.Send(p.id, Pattern(5, 4));
    p.server.Disconnect(p.id);
    std::vector<std::vector<uint8_t>> got;
    std::thread reader([&] { got = p.ReadToClose(); });
    p.PumpUntil([] { return false; }, 50);
    reader.join();
    std::vector<uint8_t> whole;
    for (const auto& part : parts) whole.insert(whole.end(), part.begin(), part.end());
    EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{whole, Pattern(5, 4)}));
}

// The peer leaves: one Disconnected, and the game's own close and sends after it change nothing.
TEST(TcpTransport, APeerThatLeavesIsReportedOnce) {
    Pair p;
    asio::write(p.client, asio::buffer(std::vector<uint8_t>{0, 0, 0, 2, 7, 8}));
    p.client.close();
    ASSERT_TRUE(p.PumpUntil([&] { return p.Count(TransportEventKind::Disconnected) == 1; }));
    ASSERT_EQ(p.Count(TransportEventKind::Data), 1);
    EXPECT_EQ(p.seen[1].data, (std::vector<uint8_t>{7, 8}));
    p.server.Send(p.id, Pattern(5, 1));
    p.server.Disconnect(p.id);
    p.PumpUntil([] { return false; }, 20);
    EXPECT_EQ(p.Count(TransportEventKind::Disconnected), 1);
    EXPECT_EQ(p.server.Address(p.id), "");
}

// Frames the frame loop leaves in the events still count against their peer after it has gone,
// over several polls, and come out whole before its one Disconnected.
TEST(TcpTransport, InputLeftInTheEventsOutlivesItsConnection) {
    Pair p;
    for (uint8_t i = 1; i <= 3; ++i) asio::write(p.client, asio::buffer(std::vector<uint8_t>{0, 0, 0, 2, i, i}));
    p.client.close();
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
        p.server.Poll();
        for (const auto& e : p.server.Events()) gone = gone || e.kind == TransportEventKind::Disconnected;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(gone);
    for (int i = 0; i < 5; ++i) p.server.Poll();
    p.Take();
    ASSERT_EQ(p.Count(TransportEventKind::Data), 3);
    for (uint8_t i = 1; i <= 3; ++i) EXPECT_EQ(p.seen[i].data, (std::vector<uint8_t>{i, i}));
    EXPECT_EQ(p.seen.back().kind, TransportEventKind::Disconnected);
    EXPECT_EQ(p.Count(TransportEventKind::Disconnected), 1);
    p.server.Poll();
    EXPECT_TRUE(p.server.Events().empty());
}

// Stopping or destroying the transport with connections open, one of them a peer that does not
// read and is being closed after its writes: each open connection is reported once, and neither
// waits for the peer.
TEST(TcpTransport, StopAndDestructionCloseOpenConnections) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        auto p = std::make_unique<Pair>();
        int quiet = p->id;
        asio::io_context io;
        tcp::socket other(io);
        other.connect({asio::ip::make_address("127.0.0.1"), p->server.Listen(0, "127.0.0.1")});
        // Listen again restarts the transport: the first peer is reported closed.
        p->Take();
        EXPECT_EQ(p->Count(TransportEventKind::Disconnected), 1);
        p->id = -1;
        ASSERT_TRUE(p->PumpUntil([&] { return p->id >= 0; }));
        tcp::socket third(io);
        third.connect(other.remote_endpoint());
        ASSERT_TRUE(p->PumpUntil([&] {
            int connected = 0;
            for (const auto& e : p->seen) connected += e.kind == TransportEventKind::Connected;
            return connected == 3;
        }));
        // More than the socket buffers hold, then closed: it lingers to write the rest.
        for (int i = 0; i < 12; ++i) p->server.Send(p->id, Pattern(1024 * 1024, i));
        p->server.Disconnect(p->id);
        p->server.Send(p->id + 1, Pattern(100, 1));
        p->Poll();
        if (destroy) {
            p.reset();
        } else {
            p->server.Stop();
            p->Take();
            std::set<int> closed;
            for (const auto& e : p->seen) {
                if (e.kind == TransportEventKind::Disconnected) {
                    EXPECT_TRUE(closed.insert(e.connectionId).second);
                }
            }
            EXPECT_EQ(closed.size(), 3u) << "first " << quiet;
            EXPECT_FALSE(p->server.Active());
        }
        third.non_blocking(true);
        uint8_t buf[256];
        asio::error_code ec;
        for (int i = 0; i < 1000 && !ec; ++i) {
            third.read_some(asio::buffer(buf), ec);
            if (ec == asio::error::would_block) {
                ec = {};
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    }
}

// What a batch refers to, reused as the server reuses its frame's shared runs: a buffer is filled
// again as soon as nothing else holds it.
struct SharedRuns {
    std::shared_ptr<std::vector<uint8_t>> run;
    std::vector<std::weak_ptr<void>> made;

    // Four entries of 2,000 bytes, each byte the frame's number.
    std::vector<uint8_t>& Fill(int frame) {
        if (!run || run.use_count() > 1) {
            run = std::make_shared<std::vector<uint8_t>>();
            made.push_back(run);
        }
        run->clear();
        uint8_t header[9];
        const size_t headerSize = NetworkWriter::EncodeCompact(2000, header);
        for (int e = 0; e < 4; ++e) {
            run->insert(run->end(), header, header + headerSize);
            run->insert(run->end(), 2000, static_cast<uint8_t>(frame));
        }
        return *run;
    }
    size_t Alive() const {
        size_t n = 0;
        for (const auto& w : made) n += !w.expired();
        return n;
    }
};

// A peer that has not read yet: its queued batches hold the shared runs they refer to, so the
// runs are not filled again under them, and once it falls behind what it is sent is copied
// instead, so that it holds only a few. Copied frames between the batches keep their place.
TEST(TcpTransport, QueuedBatchesHoldTheirSharedRunsUntilWritten) {
    Pair p;
    Batcher batcher;
    SharedRuns runs;
    constexpr int kFrames = 1500;  // well past what the socket buffers take
    const std::array<uint32_t, 4> ends{2002, 4004, 6006, 8008};
    size_t mostAlive = 0;
    for (int f = 0; f < kFrames; ++f) {
        std::vector<uint8_t>& run = runs.Fill(f);
        batcher.ShareEntries(run.data(), ends.data(), ends.size(), [] { return 1.0; }, runs.run);
        batcher.Flush([&](FlushedBatch& b) { p.server.Send(p.id, b); });
        if (f % 7 == 0) p.server.Send(p.id, Pattern(100, f));
        p.Poll();
        // Paced, as a server's frames are: an I/O thread slowed by a loaded machine still finds the
        // socket full within a few frames of it filling, not dozens.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        // Once the socket buffers are full (well before this) every frame stays queued.
        if (f >= kFrames - 500) mostAlive = std::max(mostAlive, runs.Alive());
    }
    EXPECT_GT(runs.made.size(), 1u) << "a queued batch held its run";
    // The frames handed over before the I/O thread first finds the socket full keep theirs: a few,
    // more on a loaded machine, against one a frame for the 500 frames looked at.
    EXPECT_LE(mostAlive, 32u) << "a peer behind holds a few frames' runs, not one a frame queued";

    std::thread reader([&] {
        for (int f = 0; f < kFrames; ++f) {
            std::array<uint8_t, 4> h{};
            asio::read(p.client, asio::buffer(h));
            std::vector<uint8_t> body((uint32_t{h[0]} << 24) | (uint32_t{h[1]} << 16) | (uint32_t{h[2]} << 8) | h[3]);
            asio::read(p.client, asio::buffer(body));
            double time = 0;
            int entries = 0;
            ReadBatch(body, time, [&](std::span<const uint8_t> e) {
                ++entries;
                ASSERT_EQ(e.size(), 2000u);
                ASSERT_EQ(std::count(e.begin(), e.end(), static_cast<uint8_t>(f)), 2000) << "frame " << f;
            });
            ASSERT_EQ(entries, 4) << "frame " << f;
            if (f % 7 == 0) {
                asio::read(p.client, asio::buffer(h));
                body.resize(100);
                asio::read(p.client, asio::buffer(body));
                ASSERT_EQ(body, Pattern(100, f)) << "copied frame after " << f;
            }
        }
    });
    reader.join();
    ASSERT_TRUE(p.PumpUntil([&] { return runs.Alive() == 1 && runs.run.use_count() == 1; }))
        << "the transport lets go of the runs once they are written";
    EXPECT_EQ(p.Count(TransportEventKind::Disconnected), 0);
}

// A peer that never reads is closed once what it is queued passes the cap, however its frames
// are sent; until then nothing it was sent is refused.
TEST(TcpTransport, APeerThatNeverReadsIsClosedAtTheQueueCap) {
    for (bool batches : {false, true}) {
        SCOPED_TRACE(batches ? "batches" : "copied frames");
        Pair p;
        Batcher batcher;
        const std::vector<uint8_t> message = Pattern(60000, 5);
        size_t sent = 0;
        for (int i = 0; i < 2000 && p.Count(TransportEventKind::Disconnected) == 0; ++i) {
            if (batches) {
                batcher.AddMessage(message, 1.0);
                batcher.Flush([&](FlushedBatch& b) { p.server.Send(p.id, b); });
                sent += 4 + 8 + 3 + message.size();
            } else {
                p.server.Send(p.id, message);
                sent += 4 + message.size();
            }
            p.Poll();
        }
        ASSERT_EQ(p.Count(TransportEventKind::Disconnected), 1);
        EXPECT_GT(sent, MaxQueuedSendBytes);
        EXPECT_LT(sent, 2 * MaxQueuedSendBytes) << "what the socket buffers took, and no more";
        p.server.Send(p.id, message);
        p.PumpUntil([] { return false; }, 20);
        EXPECT_EQ(p.Count(TransportEventKind::Disconnected), 1);
        EXPECT_EQ(p.server.OpenPeers(), 0u);
    }
}

// Many peers each sending half of a large frame: what their unfinished frames hold together stays
// under the cap (the peers that began theirs first are closed), the others' frames still arrive
// whole, and every buffer goes back once they are done or gone.
TEST(TcpTransport, UnfinishedFramesAreCappedInAllAndGiveTheirMemoryBack) {
    TransportLimits limits;
    limits.maxMessageSize = 60000;
    TransportGuards guards;
    guards.maxUnfinishedInputBytes = 1;  // raised to four frames of the largest size
    const size_t cap = 4 * limits.maxMessageSize;
    TcpServerTransport server(limits, guards);
    const uint16_t port = server.Listen(0, "127.0.0.1");
    asio::io_context io;
    const std::vector<uint8_t> body = Pattern(60000, 3);
    const std::array<uint8_t, 4> header{0, 0, 0xEA, 0x60};  // 60000
    std::vector<std::unique_ptr<tcp::socket>> socks;
    for (int i = 0; i < 20; ++i) {
        socks.push_back(std::make_unique<tcp::socket>(io));
        socks.back()->connect({asio::ip::make_address("127.0.0.1"), port});
        asio::write(*socks.back(), asio::buffer(header));
        asio::write(*socks.back(), asio::buffer(body.data(), body.size() / 2));
    }
    std::set<int> open, closed;
    std::vector<std::vector<uint8_t>> frames;
    auto pump = [&](auto done) {
        for (int i = 0; i < 5000; ++i) {
            server.Poll();
            for (auto& e : server.Events()) {
                if (e.kind == TransportEventKind::Connected) open.insert(e.connectionId);
                if (e.kind == TransportEventKind::Disconnected) closed.insert(e.connectionId);
                if (e.kind == TransportEventKind::Data) frames.push_back(std::move(e.data));
            }
            server.Events().clear();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    // Each half frame holds some 30 to 32 KB: about seven fit.
    ASSERT_TRUE(pump([&] { return open.size() == 20 && closed.size() >= 12 && server.UnfinishedInputBytes() > 0; }));
    pump([] { return false; });  // nothing more is read
    EXPECT_LE(server.UnfinishedInputBytes(), cap);
    EXPECT_GE(server.UnfinishedInputBytes(), 5 * body.size() / 2);
    EXPECT_LE(closed.size(), 15u);

    // The peers left finish their frames, which arrive whole (a frame that grows near the cap may
    // still cost an older one its place); then nothing is held.
    const size_t kept = open.size() - closed.size(), closedBefore = closed.size();
    for (auto& s : socks) {
        asio::error_code ec;
        asio::write(*s, asio::buffer(body.data() + body.size() / 2, body.size() - body.size() / 2), ec);
    }
    ASSERT_TRUE(pump([&] { return frames.size() + closed.size() - closedBefore == kept; }));
    EXPECT_GE(frames.size(), kept / 2);
    for (const auto& f : frames) EXPECT_EQ(f, body);
    EXPECT_EQ(server.UnfinishedInputBytes(), 0u);

    // Half frames of peers that leave are given back too.
    for (size_t i = 0; i < 5; ++i) {
        socks[i] = std::make_unique<tcp::socket>(io);
        socks[i]->connect({asio::ip::make_address("127.0.0.1"), port});
        asio::write(*socks[i], asio::buffer(header));
        asio::write(*socks[i], asio::buffer(body.data(), 1000));
    }
    ASSERT_TRUE(pump([&] { return server.UnfinishedInputBytes() >= 5 * 1000; }));
    for (auto& s : socks) s->close();
    ASSERT_TRUE(pump([&] { return server.UnfinishedInputBytes() == 0 && server.OpenPeers() == 0; }));
}

}  // namespace
