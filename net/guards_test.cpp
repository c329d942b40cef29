// The server under abuse: floods, quiet sockets, caps and descriptor exhaustion. Each case checks
// that memory stays bounded and that a well-behaved client is still served within a few frames.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#define ASIO_STANDALONE
#include <asio.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "net/network_behaviour.h"
#include "net/network_client.h"
#include "net/network_server.h"
#include "platform/engine/engine.h"

namespace {

using tcp = asio::ip::tcp;

class Level : public NetworkBehaviour {
public:
    Level() { SyncFields({&level}); }
    SyncVar<int32_t> level;
};

class Notes : public NetworkBehaviour {
public:
    Notes() { SyncFields({&text}); }
    SyncVar<std::string> text;
};

constexpr uint32_t kAsset = 91;

SceneObject& MakeObject(const std::string& name) {
    SceneObject& o = SceneObject::Create(name);
    o.AddComponent<NetworkIdentity>().assetId = kAsset;
    o.AddComponent<Level>();
    o.AddComponent<Notes>();
    o.AddComponent<Notes>();
    return o;
}

// One framed batch of `entries` Pong messages.
std::vector<uint8_t> PongFrame(int entries) {
    std::vector<uint8_t> body(8, 0);
    for (int i = 0; i < entries; ++i) {
        body.push_back(10);  // entry size: id and a float64
        body.push_back(static_cast<uint8_t>(PongMessage::Id & 0xFF));
        body.push_back(static_cast<uint8_t>(PongMessage::Id >> 8));
        body.insert(body.end(), 8, 0);
    }
    uint32_t n = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> frame = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// True once the peer's end is closed (reads what is waiting, never blocks).
bool PeerClosed(tcp::socket& s) {
    s.non_blocking(true);
    uint8_t buf[4096];
    asio::error_code ec;
    while (true) {
        s.read_some(asio::buffer(buf), ec);
        if (ec == asio::error::would_block) return false;
        if (ec) return true;
    }
}

// Raw sockets that connect and then say nothing; the frame loop runs now and then so the
// server accepts them as they come.
std::vector<std::unique_ptr<tcp::socket>> Connect(asio::io_context& io, uint16_t port, int count) {
    std::vector<std::unique_ptr<tcp::socket>> socks;
    for (int i = 0; i < count; ++i) {
        socks.push_back(std::make_unique<tcp::socket>(io));
        socks.back()->connect({asio::ip::make_address("127.0.0.1"), port});
        if (i % 100 == 99) FrameLoop::Step(0.02);
    }
    return socks;
}

class GuardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        server.AttachToFrameLoop();
        server.OnReady = [this](NetworkConnectionToClient& c) {
            if (c.identity) return;
            server.AddPlayerForConnection(c, MakeObject("player"));
        };
    }
    void TearDown() override { server.Shutdown(); }

    void Start(TransportGuards t, ConnectionGuards g) {
        server.SetGuards(t, g);
        port = server.Listen(0, "127.0.0.1");
    }
    template <class Cond>
    bool Pump(Cond cond, int frames = 2000, std::chrono::microseconds pause = std::chrono::microseconds(200)) {
        for (int i = 0; i < frames; ++i) {
            if (cond()) return true;
            FrameLoop::Step(0.02);
            std::this_thread::sleep_for(pause);
        }
        return cond();
    }

    // A client that logs in at once (the test marks it authenticated) and keeps its player.
    struct Good {
        NetworkClient client;
        explicit Good(uint16_t port) {
            client.RegisterSpawnHandler(kAsset, [](const ObjectSpawnMessage&) { return &MakeObject("copy"); });
            client.OnConnected = [this] { client.Ready(); };
            client.AttachToFrameLoop();
            client.Connect("127.0.0.1", port);
        }
    };
    // Connects a good client and returns its level pair (server side, client side).
    std::pair<Level*, Level*> Join(Good& g) {
        EXPECT_TRUE(Pump([&] { return g.client.localPlayer() != nullptr; }));
        for (NetworkConnectionToClient& c : server.connections()) c.isAuthenticated = true;
        auto* local = g.client.localPlayer();
        return {server.FindSpawned(local->netId())->GetComponent<Level>(), local->GetComponent<Level>()};
    }
    // The good client sees a change of its level within a few frames. Frames as long as the
    // server's real ones: the sockets are written on the transport's own thread, which a
    // loaded machine may not run within a few compressed frames.
    void ExpectServed(std::pair<Level*, Level*> p, int frames = 10) {
        int v = p.first->level.Get() + 1;
        p.first->level = v;
        EXPECT_TRUE(Pump([&] { return p.second->level.Get() == v; }, frames, std::chrono::milliseconds(20)))
            << "level " << v;
    }

    NetworkServer server;
    uint16_t port = 0;
};

TEST(TransportGuards, QueuedInputIsCappedAndAPeerThatStaysFullIsClosed) {
    TransportGuards g;
    g.maxQueuedInputFrames = 64;
    g.fullPollsToClose = 20;
    TcpServerTransport t({}, g);
    uint16_t port = t.Listen(0, "127.0.0.1");
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    // A writer floods tiny valid frames until the server closes the socket.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        auto frame = PongFrame(1);
        std::vector<uint8_t> many;
        for (int i = 0; i < 200; ++i) many.insert(many.end(), frame.begin(), frame.end());
        asio::error_code ec;
        while (!stop && !ec) asio::write(s, asio::buffer(many), ec);
    });
    // Nothing is taken from the queue: the input held stays within the cap and one read.
    size_t most = 0;
    bool closed = false;
    for (int i = 0; i < 400 && !closed; ++i) {
        t.Poll();
        size_t frames = 0;
        for (const auto& e : t.Events()) {
            if (e.kind == TransportEventKind::Data) ++frames;
            if (e.kind == TransportEventKind::Disconnected) closed = true;
        }
        most = std::max(most, frames);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(closed);
    EXPECT_GE(most, 64u);
    EXPECT_LE(most, 64u + 16 * 1024 / PongFrame(1).size());
    stop = true;
    // Shutting down wakes a writer still blocked; the socket is closed once it is done with it.
    ::shutdown(s.native_handle(), SHUT_RDWR);
    writer.join();
    s.close();
}

// More than the socket takes at once: each frame's rest is queued behind what went out
// directly, and a reader that starts late gets every frame whole and in order.
TEST(TransportGuards, FramesPastWhatTheSocketTakesArriveWholeAndInOrder) {
    TcpServerTransport t({}, {});
    uint16_t port = t.Listen(0, "127.0.0.1");
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    int id = -1;
    for (int i = 0; i < 500 && id < 0; ++i) {
        t.Poll();
        for (const auto& e : t.Events())
            if (e.kind == TransportEventKind::Connected) id = e.connectionId;
        t.Events().clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(id, 0);
    constexpr int kFrames = 200;
    for (int f = 0; f < kFrames; ++f) {
        std::vector<uint8_t> frame(50000 + f);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(f + i * 7);
        t.Send(id, frame);
    }
    std::atomic<bool> done{false};
    std::thread reader([&] {
        struct Done {
            std::atomic<bool>& d;
            ~Done() { d = true; }
        } mark{done};
        for (int f = 0; f < kFrames; ++f) {
            std::array<uint8_t, 4> header{};
            asio::read(s, asio::buffer(header));
            uint32_t len = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) | header[3];
            ASSERT_EQ(len, 50000u + f);
            std::vector<uint8_t> body(len);
            asio::read(s, asio::buffer(body));
            for (size_t i = 0; i < body.size(); ++i)
                ASSERT_EQ(body[i], static_cast<uint8_t>(f + i * 7)) << "frame " << f << " byte " << i;
        }
    });
    for (int i = 0; i < 50000 && !done; ++i) {
        t.Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    reader.join();
    for (const auto& e : t.Events()) EXPECT_NE(e.kind, TransportEventKind::Disconnected);
}

TEST_F(GuardsTest, AFloodIsDroppedAndClosedWhileAGoodClientIsServed) {
    Start({}, ConnectionGuards{0, 0, 200, 3});
    Good good(port);
    auto levels = Join(good);
    asio::io_context io;
    tcp::socket flood(io);
    flood.connect({asio::ip::make_address("127.0.0.1"), port});
    flood.non_blocking(true);
    auto frame = PongFrame(50);
    LogCapture log;
    uint64_t droppedBeforeClose = 0;
    // 50 messages a write, a few writes a frame: far past 200 a second.
    auto floodOnce = [&] {
        asio::error_code ec;
        for (int i = 0; i < 4; ++i) asio::write(flood, asio::buffer(frame), ec);
        for (NetworkConnectionToClient& c : server.connections())
            if (c.identity == nullptr) droppedBeforeClose = c.droppedMessages();
    };
    for (int round = 0; round < 12 && !log.Contains("messages a second for 3 s"); ++round) {
        Pump([&] { floodOnce(); return false; }, 10);
        ExpectServed(levels);
    }
    ASSERT_TRUE(Pump([&] { floodOnce(); return log.Contains(LogLevel::Warning, "messages a second for 3 s"); }, 400));
    EXPECT_GT(droppedBeforeClose, 1000u);
    ASSERT_TRUE(Pump([&] { return PeerClosed(flood); }));
    EXPECT_EQ(server.connections().size(), 1u);
    ExpectServed(levels);
}

TEST_F(GuardsTest, AStateTooLargeForOneBatchArrivesComponentByComponent) {
    Start({}, {});
    Good good(port);
    auto levels = Join(good);
    auto serverNotes = levels.first->sceneObject().GetComponents<Notes>();
    auto clientNotes = levels.second->sceneObject().GetComponents<Notes>();
    ASSERT_EQ(serverNotes.size(), 2u);
    // Each fits a batch; together they do not.
    std::string a(40000, 'a'), b(40000, 'b');
    LogCapture log;
    serverNotes[0]->text = a;
    serverNotes[1]->text = b;
    levels.first->level = 7;
    ASSERT_TRUE(Pump([&] { return clientNotes[1]->text.Get() == b; }, 50));
    EXPECT_EQ(clientNotes[0]->text.Get(), a);
    EXPECT_EQ(levels.second->level.Get(), 7);
    EXPECT_FALSE(log.Contains("dropped"));
}

TEST_F(GuardsTest, UnauthenticatedAndSilentConnectionsAreClosedLiveOnesStay) {
    Start({}, ConnectionGuards{5, 8, 0, 3});
    Good good(port);
    auto levels = Join(good);
    struct Case {
        const char* what;
        bool authenticated;
        const char* why;
        double closedBy;  // seconds after connecting
    };
    const Case cases[] = {{"never logs in", false, "did not log in within 5 s", 5.5},
                          {"logged in, then silent", true, "sent nothing for 8 s", 8.5}};
    for (const Case& c : cases) {
        LogCapture log;
        asio::io_context io;
        tcp::socket s(io);
        s.connect({asio::ip::make_address("127.0.0.1"), port});
        ASSERT_TRUE(Pump([&] { return server.connections().size() == 2; })) << c.what;
        double start = Time::unscaledTimeAsDouble();
        for (NetworkConnectionToClient& conn : server.connections())
            if (!conn.identity) conn.isAuthenticated = c.authenticated;
        ASSERT_TRUE(Pump([&] { return PeerClosed(s); }, 1000)) << c.what;
        double took = Time::unscaledTimeAsDouble() - start;
        EXPECT_LE(took, c.closedBy) << c.what;
        EXPECT_GE(took, c.closedBy - 1.0) << c.what;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.why)) << c.what;
        ExpectServed(levels);
    }
    // The good client answered the pings all along.
    EXPECT_TRUE(good.client.isConnected());
}

TEST_F(GuardsTest, ConnectionCapsRefuseTheSurplus) {
    struct Case {
        const char* what;
        size_t total, perAddress;
        const char* why;
    };
    const Case cases[] = {{"server cap", 3, 0, "the server is full"},
                          {"address cap", 0, 3, "its address has too many connections"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransportGuards t;
        t.maxConnections = c.total;
        t.maxConnectionsPerAddress = c.perAddress;
        server.Shutdown();
        Start(t, {});
        Good good(port);
        auto levels = Join(good);
        LogCapture log;
        asio::io_context io;
        auto socks = Connect(io, port, 3);
        // The refusal reaches the log, and the accepted ones the server, on the next frame.
        ASSERT_TRUE(Pump([&] {
            return PeerClosed(*socks[2]) && server.connections().size() == 3 && log.Contains(LogLevel::Warning, c.why);
        }));
        EXPECT_FALSE(PeerClosed(*socks[1]));
        EXPECT_EQ(server.connections().size(), 3u);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.why));
        ExpectServed(levels);
    }
    // Loopback peers count like any other unless the setting exempts them (tests only).
    TransportGuards t;
    t.maxConnectionsPerAddress = 3;
    t.exemptLoopback = true;
    server.Shutdown();
    Start(t, {});
    Good good(port);
    auto levels = Join(good);
    asio::io_context io;
    auto socks = Connect(io, port, 5);
    ASSERT_TRUE(Pump([&] { return server.connections().size() == 6; }));
    EXPECT_FALSE(PeerClosed(*socks[4]));
    ExpectServed(levels);
}

TEST_F(GuardsTest, TwoThousandIdleSocketsLeaveAGoodClientServed) {
    // Both ends live in this process: about 4,000 descriptors.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < 4200) GTEST_SKIP() << "needs 4,200 descriptors";
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < 4200) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? 4200 : std::min<rlim_t>(files.rlim_max, 8192);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    Start({}, ConnectionGuards{30, 60, 0, 3});
    Good good(port);
    auto levels = Join(good);
    LogCapture quiet;
    asio::io_context io;
    auto socks = Connect(io, port, 2000);
    ASSERT_TRUE(Pump([&] { return server.connections().size() == 2001; }));
    for (int i = 0; i < 5; ++i) ExpectServed(levels);
    // The login time-out empties the server of them.
    ASSERT_TRUE(Pump([&] { return server.connections().size() == 1; }, 3000));
    ExpectServed(levels);
}

TEST_F(GuardsTest, AcceptBacksOffWhenDescriptorsRunOutAndRecovers) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks open pipes; with no descriptor left they report false faults.
    GTEST_SKIP() << "runs in builds without sanitizers";
#endif
    Start({}, {});
    Good good(port);
    auto levels = Join(good);
    asio::io_context io;
    tcp::socket waiting(io);
    waiting.open(tcp::v4());
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    // Every descriptor this process may open is taken.
    rlimit low = old;
    low.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fill;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) fill.push_back(fd);
    LogCapture log;
    asio::error_code ec;
    waiting.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The waiting peer is refused rather than left hanging, and accepting does not spin.
    bool refused = Pump([&] { return PeerClosed(waiting) && log.Contains("accepting a connection failed"); }, 200);
    Pump([] { return false; }, 20);
    size_t warnings = 0;
    for (const auto& l : log.Lines())
        if (l.text.find("accepting a connection failed") != std::string::npos) ++warnings;
    for (int fd : fill) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(refused);
    EXPECT_EQ(warnings, 1u);
    EXPECT_GE(server.transport()->refusedConnections(), 1u);
    ExpectServed(levels);
    // With descriptors back, a new client gets in.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Good late(port);
    EXPECT_TRUE(Pump([&] { return late.client.localPlayer() != nullptr; }));
}

}  // namespace
