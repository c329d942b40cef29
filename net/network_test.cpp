#include <gtest/gtest.h>

#define ASIO_STANDALONE
#include <asio.hpp>
#include <algorithm>
#include <bit>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "net/fast_sync.h"
#include "net/network_behaviour.h"
#include "net/network_client.h"
#include "net/network_server.h"
#include "platform/engine/engine.h"

namespace {

// A small networked component with two class levels, a list and calls.
class TestEntity : public NetworkBehaviour {
public:
    TestEntity() {
        SyncLists({&items});
        SyncFields({&level});
    }
    TestEntity(const TestEntity&) = delete;
    SyncVar<int32_t> level;
    SyncList<int32_t> items;
};

class TestPlayer : public TestEntity {
public:
    TestPlayer() { SyncFields({&title, &nationField}); }
    SyncVar<std::string> title;
    SyncVar<uint8_t> nationField;

    void CmdSetTitle(NetworkConnectionToClient* sender, std::string t) {
        lastSender = sender;
        title = t;
    }
    void TargetHello(NetworkConnection*, std::string a, std::string b) { hellos.push_back(a + b); }
    void RpcShout(int32_t v) { shouts.push_back(v); }

    NetworkConnectionToClient* lastSender = nullptr;
    std::vector<std::string> hellos;
    std::vector<int32_t> shouts;
};

constexpr uint16_t kCmdSetTitle = 0x7A01;
constexpr uint16_t kTargetHello = 0x7A02;
constexpr uint16_t kRpcShout = 0x7A03;
constexpr uint32_t kPlayerAsset = 77;

void RegisterTestCalls() {
    RemoteCalls::Command(kCmdSetTitle, "TestPlayer.CmdSetTitle", &TestPlayer::CmdSetTitle);
    RemoteCalls::TargetRpc(kTargetHello, "TestPlayer.TargetHello", &TestPlayer::TargetHello);
    RemoteCalls::ClientRpc(kRpcShout, "TestPlayer.RpcShout", &TestPlayer::RpcShout);
}

SceneObject& MakePlayerObject(const std::string& name) {
    SceneObject& o = SceneObject::Create(name);
    auto& id = o.AddComponent<NetworkIdentity>();
    id.assetId = kPlayerAsset;
    o.AddComponent<TestPlayer>();
    o.AddComponent<FastSync>();
    o.AddComponent<OnlyOwnerSync>();
    return o;
}

struct TestClient {
    NetworkClient client;
    std::vector<uint8_t> nations;
    bool disconnected = false;
    explicit TestClient(uint16_t port) {
        client.RegisterSpawnHandler(kPlayerAsset, [this](const ObjectSpawnMessage& m) {
            nations.push_back(m.nation);
            return &MakePlayerObject("client copy");
        });
        client.OnConnected = [this] { client.Ready(); };
        client.OnDisconnected = [this] { disconnected = true; };
        client.AttachToFrameLoop();
        client.Connect("127.0.0.1", port);
    }
    TestPlayer* Find(uint32_t netId) {
        auto* id = client.FindSpawned(netId);
        return id ? id->GetComponent<TestPlayer>() : nullptr;
    }
};

class CheckedInterest;

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        RemoteCalls::ResetForTests();
        RegisterTestCalls();
        server.AttachToFrameLoop();
        port = server.Listen(0, "127.0.0.1");
        // Every ready connection gets a player of its own, nation 2.
        server.OnReady = [this](NetworkConnectionToClient& c) {
            if (c.identity) return;
            SceneObject& o = MakePlayerObject("player " + std::to_string(c.connectionId));
            o.GetComponent<NetworkIdentity>()->nation = 2;
            auto* p = o.GetComponent<TestPlayer>();
            p->level = 5;
            p->nationField = 2;
            server.AddPlayerForConnection(c, o);
            p->items.Add(11);  // queued after the spawn: reaches the client as a delta
        };
    }
    void TearDown() override {
        server.Shutdown();
        RemoteCalls::ResetForTests();
    }

    template <class Cond> bool Pump(Cond cond, int frames = 3000) {
        for (int i = 0; i < frames; ++i) {
            if (cond()) return true;
            FrameLoop::Step(0.02);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return cond();
    }
    void PumpFrames(int frames) {
        Pump([] { return false; }, frames);
    }
    // The server observes through the interest; the clients take bulk objects and wait for their players.
    bool ReadyThrough(CheckedInterest& interest, std::span<TestClient* const> clients);
    NetworkServer server;
    uint16_t port = 0;
};

struct Unknown {
    static constexpr uint16_t Id = 0x4242;
    static constexpr const char* Name = "Unknown";
    void Serialize(NetworkWriter&) const {}
    static Unknown Deserialize(NetworkReader&) { return {}; }
};

struct TestListMsg {
    static constexpr uint16_t Id = 0x5151;
    static constexpr const char* Name = "TestListMsg";
    std::string text;
    std::vector<int32_t> values;
    void Serialize(NetworkWriter& w) const {
        w.WriteString(text);
        w.Write(values);
    }
    static TestListMsg Deserialize(NetworkReader& r) {
        TestListMsg m;
        m.text = r.ReadString();
        m.values = r.Read<std::vector<int32_t>>();
        return m;
    }
};

TestPlayer* ServerPlayer(NetworkServer& server, NetworkClient& client) {
    auto* local = client.localPlayer();
    if (!local) return nullptr;
    auto* id = server.FindSpawned(local->netId());
    return id ? id->GetComponent<TestPlayer>() : nullptr;
}

TEST_F(NetworkTest, SpawnStateCallsAndOwnerOnlyFields) {
    TestClient a(port), b(port);
    ASSERT_TRUE(Pump([&] { return a.client.localPlayer() && b.client.localPlayer(); }));
    ASSERT_NE(port, 0);

    // Spawned with the full state and the nation byte.
    TestPlayer* aLocal = a.client.localPlayer()->GetComponent<TestPlayer>();
    EXPECT_EQ(aLocal->level.Get(), 5);
    EXPECT_EQ(aLocal->nationField.Get(), 2);
    EXPECT_EQ(a.client.localPlayer()->nation, 2);
    EXPECT_TRUE(a.client.localPlayer()->isOwned());
    ASSERT_TRUE(Pump([&] { return aLocal->items.size() == 1; }));
    EXPECT_EQ(aLocal->items[0], 11);

    TestPlayer* aOnServer = ServerPlayer(server, a.client);
    TestPlayer* bOnServer = ServerPlayer(server, b.client);
    ASSERT_TRUE(aOnServer && bOnServer);
    uint32_t aId = aOnServer->netId();
    ASSERT_TRUE(Pump([&] { return b.Find(aId) != nullptr && a.Find(bOnServer->netId()) != nullptr; }));
    TestPlayer* aSeenByB = b.Find(aId);
    EXPECT_FALSE(aSeenByB->isOwned());
    EXPECT_EQ(a.nations, (std::vector<uint8_t>{2, 2}));

    // Deltas of a field and of the list reach both; the owner-only gold only the owner.
    aOnServer->level = 9;
    aOnServer->items.Insert(0, 10);
    aOnServer->items.Set(1, 12);
    auto* aGoldServer = aOnServer->GetComponent<OnlyOwnerSync>();
    aGoldServer->gold = 5000;
    aOnServer->GetComponent<FastSync>()->state = 4;
    ASSERT_TRUE(Pump([&] { return aSeenByB->level.Get() == 9 && aLocal->level.Get() == 9; }));
    ASSERT_TRUE(Pump([&] { return aLocal->GetComponent<OnlyOwnerSync>()->gold.Get() == 5000; }));
    PumpFrames(20);
    EXPECT_EQ(aSeenByB->items.Items(), (std::vector<int32_t>{10, 12}));
    EXPECT_EQ(aLocal->items.Items(), (std::vector<int32_t>{10, 12}));
    EXPECT_EQ(aSeenByB->GetComponent<FastSync>()->state.Get(), 4);
    EXPECT_EQ(aSeenByB->GetComponent<OnlyOwnerSync>()->gold.Get(), 0);

    // A command reaches the server body with its sender.
    aLocal->SendCommand(kCmdSetTitle, "CmdSetTitle", std::string("Kral"));
    ASSERT_TRUE(Pump([&] { return aOnServer->title.Get() == "Kral"; }));
    EXPECT_EQ(aOnServer->lastSender, server.FindConnection(aOnServer->connectionToClient()->connectionId));
    ASSERT_TRUE(Pump([&] { return aSeenByB->title.Get() == "Kral"; }));

    // A command for an object the sender does not own is ignored; the sender stays.
    {
        LogCapture log;
        aSeenByB->SendCommand(kCmdSetTitle, "CmdSetTitle", std::string("stolen"));  // not sent: not owned
        EXPECT_TRUE(log.Contains("not owned"));
        ServerCommandMessage forged{aId, 0, kCmdSetTitle, {}};
        NetworkWriter w;
        w.WriteString("stolen");
        forged.payload = w.ToSpan();
        b.client.Send(forged);
        PumpFrames(20);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "does not own"));
    }
    EXPECT_EQ(aOnServer->title.Get(), "Kral");
    EXPECT_TRUE(b.client.isConnected());

    // A call to one client reaches only that client; a call to observers reaches both.
    aOnServer->SendTargetRpc(aOnServer->connectionToClient(), kTargetHello, "TargetHello", std::string("a"),
                             std::string("b"));
    aOnServer->SendRpc(kRpcShout, "RpcShout", int32_t{3});
    ASSERT_TRUE(Pump([&] { return aLocal->shouts.size() == 1 && aSeenByB->shouts.size() == 1; }));
    EXPECT_EQ(aLocal->hellos, (std::vector<std::string>{"ab"}));
    EXPECT_TRUE(aSeenByB->hellos.empty());
    // The same call to one client, sent to each observer in turn: each takes it once.
    {
        NetworkWriter args;
        args.WriteString("c");
        args.WriteString("d");
        server.SendTargetRpcToObservers(*aOnServer, kTargetHello, args.ToSpan());
    }
    ASSERT_TRUE(Pump([&] { return aSeenByB->hellos.size() == 1; }));
    PumpFrames(5);
    EXPECT_EQ(aLocal->hellos, (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(aSeenByB->hellos, (std::vector<std::string>{"cd"}));

    // Destroying an object removes it from every client.
    server.Destroy(bOnServer->sceneObject());
    ASSERT_TRUE(Pump([&] { return b.client.localPlayer() == nullptr && a.client.spawned().size() == 1; }));
}

TEST_F(NetworkTest, GarbageSenderIsDroppedOthersGoOn) {
    TestClient good(port);
    ASSERT_TRUE(Pump([&] { return good.client.localPlayer() != nullptr; }));
    TestPlayer* onServer = ServerPlayer(server, good.client);
    TestPlayer* local = good.client.localPlayer()->GetComponent<TestPlayer>();

    server.RegisterHandler<TestListMsg>([](NetworkConnectionToClient&, TestListMsg&) {});
    struct Garbage {
        const char* what;
        std::vector<uint8_t> bytes;  // sent raw, frame headers included
    };
    std::vector<uint8_t> unknownId = {0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0x34, 0x12};
    std::vector<uint8_t> shortBatch = {0, 0, 0, 3, 1, 2, 3};
    std::vector<uint8_t> pastEnd = {0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 9, 1};
    std::vector<uint8_t> zeroFrame = {0, 0, 0, 0};
    std::vector<uint8_t> hugeFrame = {0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    // A string that is not UTF-8; an array count far past what the entry holds.
    std::vector<uint8_t> badUtf8 = {0, 0, 0, 8 + 1 + 6, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0x51, 0x51, 3, 0, 0xC0, 0xAF};
    std::vector<uint8_t> hugeCount = {0, 0, 0, 8 + 1 + 8, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x51, 0x51, 1, 0, 0xFF, 0xFF, 0xFF, 0x00};
    std::vector<Garbage> cases = {{"unknown message id", unknownId},
                                  {"shorter than its time stamp", shortBatch},
                                  {"passes the end of the batch", pastEnd},
                                  {"frame header of 0 bytes", zeroFrame},
                                  {"frame header of 2147483647", hugeFrame},
                                  {"invalid UTF-8", badUtf8},
                                  {"exceeds the bytes left", hugeCount}};
    int level = 100;
    for (const auto& c : cases) {
        LogCapture log;
        asio::io_context io;
        asio::ip::tcp::socket s(io);
        s.connect({asio::ip::make_address("127.0.0.1"), port});
        asio::write(s, asio::buffer(c.bytes));
        ASSERT_TRUE(Pump([&] {
            return log.Contains(LogLevel::Warning, "disconnecting") || log.Contains(LogLevel::Warning, "closing");
        })) << c.what;
        ASSERT_TRUE(Pump([&] { return server.connections().size() == 1; })) << c.what;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.what)) << c.what;
        // The peer sees its socket closed.
        s.non_blocking(false);
        uint8_t buf[64];
        asio::error_code ec;
        while (!ec) s.read_some(asio::buffer(buf), ec);
        EXPECT_EQ(ec, asio::error::eof) << c.what;

        onServer->level = ++level;
        ASSERT_TRUE(Pump([&] { return local->level.Get() == level; })) << c.what;
    }
    EXPECT_TRUE(good.client.isConnected());
}

TEST_F(NetworkTest, ClientDisconnectsOnBadServerDataAndCanReconnect) {
    TestClient c(port);
    ASSERT_TRUE(Pump([&] { return c.client.localPlayer() != nullptr; }));
    // The server sends a message id the client does not know.
    LogCapture log;
    server.connections().front().Send(Unknown{});
    ASSERT_TRUE(Pump([&] { return c.disconnected; }));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "unknown message id 16962"));
    EXPECT_TRUE(c.client.spawned().empty());
    ASSERT_TRUE(Pump([&] { return server.connections().empty(); }));

    c.disconnected = false;
    c.client.Connect("127.0.0.1", port);
    ASSERT_TRUE(Pump([&] { return c.client.localPlayer() != nullptr; }));
}

// What the server queued for a connection before it closed it, a refusal above all, reaches the
// client ahead of the close, however the close came about in the frame.
TEST_F(NetworkTest, WhatWasSentBeforeAServerCloseArrivesFirst) {
    struct Case {
        const char* what;
        int batchesBefore;  // whole batches of other messages queued ahead of the refusal
        bool throwAfter;     // the handler fails after sending: the server drops the connection
    };
    const Case cases[] = {{"closed by the handler", 0, false},
                          {"several batches queued first", 3, false},
                          {"dropped for a fault", 0, true}};
    for (const Case& k : cases) {
        server.RegisterHandler<TestListMsg>([&](NetworkConnectionToClient& c, TestListMsg&) {
            for (int i = 0; i < k.batchesBefore; ++i)
                c.Send(TestListMsg{"filler", std::vector<int32_t>(server.limits().batchThreshold / 4, i)});
            c.Send(TestListMsg{"refused", {}});
            if (k.throwAfter) throw std::runtime_error("the request is refused");
            c.Disconnect();
        });
        LogCapture log;
        TestClient client(port);
        std::vector<std::string> got;
        client.client.RegisterHandler<TestListMsg>([&](TestListMsg& m) { got.push_back(m.text); });
        ASSERT_TRUE(Pump([&] { return client.client.localPlayer() != nullptr; })) << k.what;
        client.client.Send(TestListMsg{"ask", {}});
        ASSERT_TRUE(Pump([&] { return client.disconnected; })) << k.what;
        std::vector<std::string> want(static_cast<std::size_t>(k.batchesBefore), "filler");
        want.push_back("refused");
        EXPECT_EQ(got, want) << k.what;
        ASSERT_TRUE(Pump([&] { return server.connections().empty(); })) << k.what;
    }
}

// A component holding only a list of numbers, to make full states of any size.
class Bulk : public NetworkBehaviour {
public:
    Bulk() { SyncLists({&values}); }
    Bulk(const Bulk&) = delete;
    SyncList<int32_t> values;
};
constexpr uint32_t kBulkAsset = 78;

SceneObject& MakeBulkObject(int components) {
    SceneObject& o = SceneObject::Create("bulk");
    o.AddComponent<NetworkIdentity>().assetId = kBulkAsset;
    for (int i = 0; i < components; ++i) o.AddComponent<Bulk>();
    return o;
}

// A full state larger than one batch arrives as several spawn messages of the object, each
// with whole components; a component that alone passes a batch is logged and left out.
TEST_F(NetworkTest, SpawnLargerThanABatchArrivesInParts) {
    TestClient a(port);
    a.client.RegisterSpawnHandler(kBulkAsset, [](const ObjectSpawnMessage&) { return &MakeBulkObject(3); });
    ASSERT_TRUE(Pump([&] { return a.client.localPlayer() != nullptr; }));
    const std::size_t largest = server.limits().LargestMessage();
    SceneObject& o = MakeBulkObject(3);
    auto parts = o.GetComponents<Bulk>();
    // Two components of some 60 % of a batch each, then one past a batch.
    const std::size_t counts[] = {largest * 6 / 40, largest * 6 / 40, largest / 4 + 16};
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < counts[k]; ++i) parts[k]->values.Add(static_cast<int32_t>(k * 100000 + i));
    LogCapture log;
    server.Spawn(o);
    uint32_t id = o.GetComponent<NetworkIdentity>()->netId();
    auto copy = [&]() -> std::vector<Bulk*> {
        NetworkIdentity* c = a.client.FindSpawned(id);
        return c ? c->sceneObject().GetComponents<Bulk>() : std::vector<Bulk*>{};
    };
    ASSERT_TRUE(Pump([&] { return copy().size() == 3 && copy()[1]->values.size() == counts[1]; }));
    EXPECT_EQ(copy()[0]->values.Items(), parts[0]->values.Items());
    EXPECT_EQ(copy()[1]->values.Items(), parts[1]->values.Items());
    EXPECT_TRUE(copy()[2]->values.Items().empty());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "more than one batch can hold"));
    EXPECT_FALSE(log.Contains("dropped"));

    // Deltas after the parts apply on top of them.
    parts[1]->values.Set(0, -1);
    ASSERT_TRUE(Pump([&] { return copy()[1]->values[0] == -1; }));
    EXPECT_TRUE(a.client.isConnected());
}

// A state message too large for one batch still arrives: one component at a time, and a
// component whose changes alone pass a batch as its full state, after which deltas apply again.
// Only objects with changes are looked at each frame: a change not yet due waits on its list for
// its interval, an object destroyed while it waits leaves the list, and one changed before it was
// spawned still sends that change.
TEST_F(NetworkTest, ChangesWaitForTheirIntervalAndLeaveWithTheirObject) {
    TestClient a(port);
    ASSERT_TRUE(Pump([&] { return a.client.localPlayer() != nullptr; }));
    TestPlayer* onServer = ServerPlayer(server, a.client);
    TestPlayer* local = a.client.localPlayer()->GetComponent<TestPlayer>();
    ASSERT_TRUE(onServer && Pump([&] { return local->items.size() == 1; }));

    onServer->SetSyncInterval(1.0f);
    PumpFrames(60);  // the last send is more than an interval ago
    onServer->level = 7;
    ASSERT_TRUE(Pump([&] { return local->level.Get() == 7; }, 10));
    onServer->level = 8;  // due a second after the last send
    PumpFrames(20);
    EXPECT_EQ(local->level.Get(), 7);
    ASSERT_TRUE(Pump([&] { return local->level.Get() == 8; }, 60));

    // Waiting objects come and go around the one that stays.
    std::vector<SceneObject*> others;
    for (int i = 0; i < 3; ++i) {
        SceneObject& o = MakePlayerObject("other " + std::to_string(i));
        o.GetComponent<TestPlayer>()->SetSyncInterval(1.0f);
        o.GetComponent<TestPlayer>()->level = 40 + i;  // before the spawn: in its full state and listed
        server.Spawn(o);
        others.push_back(&o);
    }
    ASSERT_TRUE(Pump([&] { return a.client.spawned().size() == 4; }));
    for (SceneObject* o : others) o->GetComponent<TestPlayer>()->title = "waiting";
    server.Destroy(*others[0]);
    server.Destroy(*others[2]);
    onServer->level = 9;
    ASSERT_TRUE(Pump([&] { return local->level.Get() == 9 && a.client.spawned().size() == 2; }, 80));
    uint32_t kept = others[1]->GetComponent<NetworkIdentity>()->netId();
    ASSERT_TRUE(Pump([&] { return a.Find(kept) && a.Find(kept)->title.Get() == "waiting"; }, 80));
    EXPECT_EQ(a.Find(kept)->level.Get(), 41);
}

TEST_F(NetworkTest, StateLargerThanABatchArrivesByComponentOrInFull) {
    TestClient a(port);
    a.client.RegisterSpawnHandler(kBulkAsset, [](const ObjectSpawnMessage&) { return &MakeBulkObject(3); });
    ASSERT_TRUE(Pump([&] { return a.client.localPlayer() != nullptr; }));
    SceneObject& o = MakeBulkObject(3);
    auto parts = o.GetComponents<Bulk>();
    for (int i = 0; i < 10; ++i) parts[2]->values.Add(i);
    server.Spawn(o);
    uint32_t id = o.GetComponent<NetworkIdentity>()->netId();
    auto copy = [&]() -> std::vector<Bulk*> {
        NetworkIdentity* c = a.client.FindSpawned(id);
        return c ? c->sceneObject().GetComponents<Bulk>() : std::vector<Bulk*>{};
    };
    ASSERT_TRUE(Pump([&] { return copy().size() == 3 && copy()[2]->values.size() == 10; }));

    LogCapture log;
    const std::size_t largest = server.limits().LargestMessage();
    // In one frame: two components of some 60 % of a batch of changes each, and on a short
    // list more changes than a batch holds (its full state is a few bytes).
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t i = 0; i < largest * 6 / 50; ++i) parts[k]->values.Add(static_cast<int32_t>(k * 100000 + i));
    for (int round = 0; round < static_cast<int>(largest / 8); ++round) parts[2]->values.Set(round % 10, round);
    ASSERT_TRUE(Pump([&] { return copy()[1]->values.size() == parts[1]->values.size(); }));
    ASSERT_TRUE(Pump([&] { return copy()[2]->values.Items() == parts[2]->values.Items(); }));
    EXPECT_EQ(copy()[0]->values.Items(), parts[0]->values.Items());
    EXPECT_EQ(copy()[1]->values.Items(), parts[1]->values.Items());
    EXPECT_FALSE(log.Contains("dropped"));
    EXPECT_FALSE(log.Contains(LogLevel::Error, "batch can hold"));

    // The full state counted no changes still to come: the next ones apply.
    parts[2]->values.Set(3, -3);
    parts[0]->values.Set(0, -1);
    ASSERT_TRUE(Pump([&] { return copy()[2]->values[3] == -3 && copy()[0]->values[0] == -1; }));
    EXPECT_EQ(copy()[2]->values.Items(), parts[2]->values.Items());
    EXPECT_TRUE(a.client.isConnected());
}

// A frame's states reach each observer once whether few objects changed (sent object by object)
// or most did (sent connection by connection), and owner-only fields reach the owner alone.
TEST_F(NetworkTest, FewOrManyChangedObjectsReachEachObserverOnce) {
    TestClient a(port), b(port);
    for (TestClient* c : {&a, &b})
        c->client.RegisterSpawnHandler(kBulkAsset, [](const ObjectSpawnMessage&) { return &MakeBulkObject(1); });
    ASSERT_TRUE(Pump([&] { return a.client.localPlayer() && b.client.localPlayer(); }));
    std::vector<Bulk*> bulks;
    for (int k = 0; k < 20; ++k) {
        SceneObject& o = MakeBulkObject(1);
        server.Spawn(o);
        bulks.push_back(o.GetComponent<Bulk>());
    }
    ASSERT_TRUE(Pump([&] { return a.client.spawned().size() == 22 && b.client.spawned().size() == 22; }));
    auto copy = [&](TestClient& c, std::size_t k) {
        return c.client.FindSpawned(bulks[k]->netId())->sceneObject().GetComponent<Bulk>();
    };
    TestPlayer* aOnServer = ServerPlayer(server, a.client);
    ASSERT_TRUE(aOnServer);
    auto& gold = aOnServer->GetComponent<OnlyOwnerSync>()->gold;
    auto goldOf = [&](TestClient& c) { return c.Find(aOnServer->netId())->GetComponent<OnlyOwnerSync>()->gold.Get(); };

    bulks[3]->values.Add(7);
    gold = 300;
    ASSERT_TRUE(Pump([&] { return copy(a, 3)->values.size() == 1 && copy(b, 3)->values.size() == 1 && goldOf(a) == 300; }));

    for (std::size_t k = 0; k < bulks.size(); ++k) bulks[k]->values.Add(static_cast<int32_t>(k));
    gold = 400;
    ASSERT_TRUE(Pump([&] { return copy(a, 19)->values.size() == 1 && copy(b, 19)->values.size() == 1 && goldOf(a) == 400; }));
    PumpFrames(10);
    for (TestClient* c : {&a, &b})
        for (std::size_t k = 0; k < bulks.size(); ++k) EXPECT_EQ(copy(*c, k)->values.Items(), bulks[k]->values.Items()) << k;
    EXPECT_EQ(goldOf(b), 0);
}

// Observers are the ready connections the check lets through.
class CheckedInterest : public InterestManager {
public:
    NetworkServer* server = nullptr;
    void OnRebuildObservers(NetworkIdentity& id, ObserverSet& out) override {
        for (NetworkConnectionToClient& c : server->connections())
            if (c.isReady && OnCheckObserver(id, c)) out.Add(&c);
    }
};

bool NetworkTest::ReadyThrough(CheckedInterest& interest, std::span<TestClient* const> clients) {
    interest.server = &server;
    server.SetInterestManager(&interest);
    for (TestClient* t : clients)
        t->client.RegisterSpawnHandler(kBulkAsset, [](const ObjectSpawnMessage&) { return &MakeBulkObject(1); });
    return Pump([&] { return std::ranges::all_of(clients, [](TestClient* t) { return t->client.localPlayer() != nullptr; }); });
}

// Every ready connection observes every object, but one object is kept from one connection.
class HidingInterest : public CheckedInterest {
public:
    const NetworkIdentity* hidden = nullptr;
    const NetworkConnectionToClient* from = nullptr;
    bool OnCheckObserver(NetworkIdentity& id, NetworkConnectionToClient& c) override {
        return !(&id == hidden && &c == from);
    }
};

// Objects with the same observers go to them as one run of a frame's state messages, yet each
// connection gets what it observes, and an object's owner-only fields reach its owner alone.
TEST_F(NetworkTest, ObjectsObservedAlikeStillGiveOwnerFieldsToTheOwnerAlone) {
    HidingInterest interest;
    TestClient a(port), b(port), c(port);
    TestClient* clients[] = {&a, &b, &c};
    ASSERT_TRUE(ReadyThrough(interest, clients));
    std::vector<Bulk*> bulks;
    // Enough alike objects that the pass goes by group.
    for (int k = 0; k < 30; ++k) {
        SceneObject& o = MakeBulkObject(1);
        server.Spawn(o);
        bulks.push_back(o.GetComponent<Bulk>());
    }
    TestPlayer* on[3];
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(on[k] = ServerPlayer(server, clients[k]->client));
    // c does not see b's player: b's player has observers of its own.
    interest.hidden = on[1]->netIdentity();
    interest.from = on[2]->connectionToClient();
    server.RebuildAllObservers();
    ASSERT_TRUE(Pump([&] {
        return a.client.spawned().size() == 33 && b.client.spawned().size() == 33 && c.client.spawned().size() == 32;
    }));
    EXPECT_EQ(c.Find(on[1]->netId()), nullptr);

    // Everything changes in one frame.
    for (int k = 0; k < 3; ++k) {
        on[k]->level = 20 + k;
        on[k]->GetComponent<OnlyOwnerSync>()->gold = 100 + k;
    }
    for (std::size_t k = 0; k < bulks.size(); ++k) bulks[k]->values.Add(static_cast<int32_t>(k));
    auto arrived = [&] {
        for (TestClient* t : clients)
            for (int k = 0; k < 3; ++k)
                if (TestPlayer* p = t->Find(on[k]->netId()); p && p->level.Get() != 20 + k) return false;
        return c.Find(on[0]->netId())->level.Get() == 20;
    };
    ASSERT_TRUE(Pump(arrived));
    PumpFrames(10);
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 3; ++k) {
            TestPlayer* p = clients[t]->Find(on[k]->netId());
            if (!p) continue;
            EXPECT_EQ(p->GetComponent<OnlyOwnerSync>()->gold.Get(), t == k ? 100 + k : 0) << t << " sees " << k;
        }
        for (Bulk* bulk : bulks)
            EXPECT_EQ(clients[t]->client.FindSpawned(bulk->netId())->sceneObject().GetComponent<Bulk>()->values.Items(),
                      bulk->values.Items());
    }
    server.SetInterestManager(nullptr);
}

// Each object is observed by the connections the test names for it; the rest by everyone.
class NamedInterest : public CheckedInterest {
public:
    std::map<const NetworkIdentity*, std::vector<const NetworkConnectionToClient*>> seenBy;
    bool OnCheckObserver(NetworkIdentity& id, NetworkConnectionToClient& c) override {
        auto it = seenBy.find(&id);
        return it == seenBy.end() || std::find(it->second.begin(), it->second.end(), &c) != it->second.end();
    }
};

// Where every object changes and no two share observers, each connection takes its messages in
// one pass over what it observes. Each observer still gets its objects' states once, the owner its
// owner-only fields, and the same bytes as when the same changes go out by group.
TEST_F(NetworkTest, ObjectsObservedApartAllChangingReachEachObserverOnce) {
    NamedInterest interest;
    TestClient a(port), b(port), c(port);
    TestClient* clients[] = {&a, &b, &c};
    ASSERT_TRUE(ReadyThrough(interest, clients));
    TestPlayer* on[3];
    const NetworkConnectionToClient* conn[3];
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(on[k] = ServerPlayer(server, clients[k]->client));
        conn[k] = on[k]->connectionToClient();
    }
    std::vector<Bulk*> bulks;
    for (int k = 0; k < 4; ++k) {
        SceneObject& o = MakeBulkObject(1);
        server.Spawn(o);
        bulks.push_back(o.GetComponent<Bulk>());
    }
    Bulk* idle = bulks.back();  // changes only in the first frame: without it the pass goes by group
    // Seven objects, seven observer sets: each object a group of its own.
    const std::vector<std::vector<int>> sets = {{0, 1, 2}, {1, 2}, {0, 2}, {0}, {1}, {2}, {0, 1}};
    std::vector<NetworkIdentity*> objects;
    for (int k = 0; k < 3; ++k) objects.push_back(on[k]->netIdentity());
    for (Bulk* bulk : bulks) objects.push_back(bulk->netIdentity());
    auto sees = [&](int t, std::size_t o) { return std::ranges::count(sets[o], t) == 1; };
    for (std::size_t o = 0; o < objects.size(); ++o)
        for (int t : sets[o]) interest.seenBy[objects[o]].push_back(conn[t]);
    server.RebuildAllObservers();
    auto spawnedAsSet = [&] {
        for (int t = 0; t < 3; ++t)
            for (std::size_t o = 0; o < objects.size(); ++o)
                if ((clients[t]->client.FindSpawned(objects[o]->netId()) != nullptr) != sees(t, o)) return false;
        return true;
    };
    ASSERT_TRUE(Pump(spawnedAsSet));
    PumpFrames(5);

    // The same changes to every object, idle or not as asked; lists make a second arrival show.
    auto change = [&](bool withIdle) {
        for (int k = 0; k < 3; ++k) {
            on[k]->level = 20 + k;
            on[k]->GetComponent<OnlyOwnerSync>()->gold = 100 + k;
            on[k]->items.Add(k);
        }
        for (Bulk* bulk : bulks)
            if (bulk != idle || withIdle) bulk->values.Add(7);
    };
    auto reset = [&] {
        for (int k = 0; k < 3; ++k) {
            on[k]->level = 0;
            on[k]->GetComponent<OnlyOwnerSync>()->gold = 0;
        }
    };

    // Applied: each observer holds its objects' new states, each list grown by one.
    change(true);
    auto arrived = [&] {
        for (int t = 0; t < 3; ++t)
            for (int k = 0; k < 3; ++k)
                if (TestPlayer* p = clients[t]->Find(on[k]->netId()); p && p->level.Get() != 20 + k) return false;
        return true;
    };
    ASSERT_TRUE(Pump(arrived));
    PumpFrames(10);
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 3; ++k) {
            TestPlayer* p = clients[t]->Find(on[k]->netId());
            ASSERT_EQ(p != nullptr, sees(t, k));
            if (!p) continue;
            EXPECT_EQ(p->items.Items(), on[k]->items.Items()) << t << " sees " << k;
            EXPECT_EQ(p->GetComponent<OnlyOwnerSync>()->gold.Get(), t == k ? 100 + k : 0) << t << " sees " << k;
        }
        for (std::size_t o = 3; o < objects.size(); ++o)
            if (NetworkIdentity* copy = clients[t]->client.FindSpawned(objects[o]->netId())) {
                EXPECT_EQ(copy->sceneObject().GetComponent<Bulk>()->values.Items(), std::vector<int32_t>{7});
            }
    }

    // Recorded: the bytes of the same changes sent connection by connection and by group.
    using Frame = std::map<uint32_t, std::vector<std::vector<uint8_t>>>;  // by object, its messages
    Frame got[3];
    for (int t = 0; t < 3; ++t)
        clients[t]->client.RegisterHandler<ObjectStateMessage>([&got, t](ObjectStateMessage& m) {
            got[t][m.netId].emplace_back(m.payload.begin(), m.payload.end());
        });
    auto record = [&](bool withIdle, std::size_t expected) {
        for (Frame& f : got) f.clear();
        change(withIdle);
        EXPECT_TRUE(Pump([&] {
            std::size_t n = 0;
            for (Frame& f : got)
                for (auto& [id, messages] : f) n += messages.size();
            return n >= expected;
        }));
        PumpFrames(10);
        std::vector<Frame> frames(std::begin(got), std::end(got));
        reset();
        PumpFrames(10);
        return frames;
    };
    reset();
    PumpFrames(10);
    const std::vector<Frame> apart = record(true, 12);
    const std::vector<Frame> grouped = record(false, 10);
    for (int t = 0; t < 3; ++t) {
        for (std::size_t o = 0; o < objects.size(); ++o) {
            const uint32_t id = objects[o]->netId();
            const std::size_t n = apart[t].contains(id) ? apart[t].at(id).size() : 0;
            EXPECT_EQ(n, sees(t, o) ? 1u : 0u) << t << " sees " << o;
            if (objects[o] == idle->netIdentity()) continue;
            EXPECT_EQ(apart[t].contains(id), grouped[t].contains(id)) << t << " sees " << o;
            if (apart[t].contains(id) && grouped[t].contains(id)) {
                EXPECT_EQ(apart[t].at(id), grouped[t].at(id)) << t << " sees " << o;
            }
        }
        EXPECT_EQ(apart[t].size(), std::ranges::count_if(sets, [&](auto& s) { return std::ranges::count(s, t) == 1; }));
    }
    // The owner's message carries more than the others' (its owner-only fields).
    for (int k = 0; k < 3; ++k)
        for (int t : sets[k])
            if (t != k) {
                EXPECT_LT(apart[t].at(on[k]->netId())[0].size(), apart[k].at(on[k]->netId())[0].size()) << k;
            }
    server.SetInterestManager(nullptr);
}

// Observes through a list the test holds.
class ListedInterest : public InterestManager {
public:
    std::vector<NetworkConnectionToClient*> everyone;
    bool OnCheckObserver(NetworkIdentity&, NetworkConnectionToClient&) override { return true; }
    void OnRebuildObservers(NetworkIdentity&, ObserverSet& out) override {
        for (auto* c : everyone) out.Add(c);
    }
};

// An object's observers and a connection's observed objects stay two views of the same pairs
// whichever side drops a pair, in any order.
TEST(ObserverLists, BothSidesAgreeThroughRebuildsReadinessAndRemovals) {
    Engine::ResetForTests();
    NetworkServer server;
    ListedInterest interest;
    server.SetInterestManager(&interest);
    server.StartWithoutTransport();
    std::vector<std::unique_ptr<NetworkConnectionToClient>> conns;
    for (int i = 0; i < 12; ++i) {
        conns.push_back(std::make_unique<NetworkConnectionToClient>(server, i + 1, TransportLimits{}));
        conns.back()->isReady = true;
        interest.everyone.push_back(conns.back().get());
    }
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 8; ++i) {
        objects.push_back(&MakePlayerObject("o" + std::to_string(i)));
        server.Spawn(*objects.back());
    }
    auto agree = [&] {
        std::size_t pairs = 0;
        for (auto& [netId, id] : server.spawned())
            for (auto& [cid, c] : id->observers()) {
                ++pairs;
                if (std::count_if(c->observing.begin(), c->observing.end(),
                                  [&](const auto& o) { return o.identity == id; }) != 1)
                    return false;
            }
        std::size_t seen = 0;
        for (auto& c : conns) {
            for (const auto& o : c->observing)
                if (o.identity->observers().count(c->connectionId) != 1) return false;
            seen += c->observing.size();
        }
        return seen == pairs;
    };
    ASSERT_TRUE(agree());
    EXPECT_EQ(objects[0]->GetComponent<NetworkIdentity>()->observers().size(), 12u);
    // Drop connections from the middle of the lists, rebuild, bring one back, destroy objects.
    for (int i : {5, 0, 11, 6}) server.SetClientNotReady(*conns[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(conns[5]->observing.empty());
    ASSERT_TRUE(agree());
    interest.everyone.erase(interest.everyone.begin() + 3);
    interest.everyone.erase(interest.everyone.begin() + 7);
    server.RebuildAllObservers();
    ASSERT_TRUE(agree());
    EXPECT_EQ(objects[4]->GetComponent<NetworkIdentity>()->observers().size(), 6u);
    server.SetClientReady(*conns[5]);
    EXPECT_EQ(conns[5]->observing.size(), 8u);
    for (int i : {3, 0, 7}) server.Destroy(*objects[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(agree());
    EXPECT_EQ(conns[5]->observing.size(), 5u);
    server.Shutdown();
    for (auto& c : conns) EXPECT_TRUE(c->observing.empty());
}

// A connection that keeps the entries of the frames it is handed.
class RecordingConnection : public NetworkConnectionToClient {
public:
    using NetworkConnectionToClient::NetworkConnectionToClient;
    std::vector<std::vector<uint8_t>> entries;
    size_t mostPieces = 0;

protected:
    void SendFrame(FramePieces frame) override {
        mostPieces = std::max(mostPieces, frame.size());
        const std::vector<uint8_t> bytes = JoinPieces(frame);
        double time = 0;
        ReadBatch(bytes, time, [&](std::span<const uint8_t> e) { entries.emplace_back(e.begin(), e.end()); });
    }
};

// Observers' batches refer to the frame's shared state messages until they are flushed; one
// left unflushed into the next frame still sends what the first frame gave it.
TEST(ObserverLists, ABatchLeftUnflushedKeepsItsFramesStates) {
    Engine::ResetForTests();
    {
        NetworkServer server;
        server.clock = [] { return 1.0; };
        ListedInterest interest;
        server.SetInterestManager(&interest);
        server.StartWithoutTransport();
        RecordingConnection flushed(server, 1, TransportLimits{}), left(server, 2, TransportLimits{});
        for (RecordingConnection* c : {&flushed, &left}) {
            c->isReady = true;
            interest.everyone.push_back(c);
        }
        std::vector<FastSync*> syncs;
        for (int i = 0; i < 200; ++i) {
            SceneObject& o = SceneObject::Create("monster");
            o.AddComponent<NetworkIdentity>().assetId = 3;
            syncs.push_back(&o.AddComponent<FastSync>());
            syncs.back()->SetSyncInterval(0);
            server.Spawn(o);
        }
        for (int value : {1, 2, 3}) {
            for (FastSync* s : syncs) s->state = value;
            server.NetworkLateUpdate();
            flushed.Flush();
            if (value != 2) left.Flush();  // left open across the next frame's state pass
        }
        EXPECT_GT(flushed.mostPieces, 1u) << "the states went by reference";
        EXPECT_EQ(left.entries, flushed.entries);
        EXPECT_GT(flushed.entries.size(), 3u * syncs.size());
        server.SetInterestManager(nullptr);
        server.Shutdown();
    }
    Engine::ResetForTests();
}

// Observed by the connections whose bits the object's pattern holds.
class PatternInterest : public InterestManager {
public:
    std::vector<NetworkConnectionToClient*> conns;
    std::map<const NetworkIdentity*, uint32_t> patterns;
    bool OnCheckObserver(NetworkIdentity& id, NetworkConnectionToClient& c) override {
        for (std::size_t k = 0; k < conns.size(); ++k)
            if (conns[k] == &c) return (patterns[&id] >> k) & 1;
        return false;
    }
    void OnRebuildObservers(NetworkIdentity& id, ObserverSet& out) override {
        for (std::size_t k = 0; k < conns.size(); ++k)
            if ((patterns[&id] >> k) & 1) out.Add(conns[k]);
    }
};

// Many groups of alike observers (more than one word of them) sent observer by observer: each
// ready observer takes each changed object it observes once, its own objects with their
// owner-only fields (among others' owned objects of the group, one or two of its own, one of them
// changed in those fields alone), and a connection that is not ready takes nothing.
TEST(ObserverLists, EveryObserverTakesEachOfItsGroupsOnce) {
    Engine::ResetForTests();
    {
        NetworkServer server;
        server.clock = [] { return 1.0; };
        PatternInterest interest;
        server.SetInterestManager(&interest);
        server.StartWithoutTransport();
        constexpr int kConns = 8, kPerPattern = 16;
        std::vector<std::unique_ptr<RecordingConnection>> conns;
        for (int i = 0; i < kConns; ++i) {
            conns.push_back(std::make_unique<RecordingConnection>(server, i + 1, TransportLimits{}));
            conns.back()->isReady = true;
            interest.conns.push_back(conns.back().get());
        }
        struct Object {
            NetworkIdentity* id;
            uint32_t pattern;
            int owner;  // -1: none
            FastSync* sync;
            OnlyOwnerSync* owned;
            bool ownerOnly;  // changes only the owner-only field
        };
        std::vector<Object> objects;
        for (uint32_t pattern = 1; pattern < (1u << kConns); ++pattern)
            for (int j = 0; j < kPerPattern; ++j) {
                // The first three of every third pattern belong to the lowest connection it names,
                // the highest and the lowest again.
                int owner = -1;
                if (j < 3 && pattern % 3 == 0)
                    owner = j == 1 ? 31 - std::countl_zero(pattern) : std::countr_zero(pattern);
                SceneObject& o = SceneObject::Create("o");
                auto& id = o.AddComponent<NetworkIdentity>();
                id.assetId = 3;
                auto& sync = o.AddComponent<FastSync>();
                sync.SetSyncInterval(0);
                OnlyOwnerSync* gold = nullptr;
                if (owner >= 0) {
                    gold = &o.AddComponent<OnlyOwnerSync>();
                    gold->SetSyncInterval(0);
                }
                interest.patterns[&id] = pattern;
                server.Spawn(o, owner >= 0 ? conns[static_cast<std::size_t>(owner)].get() : nullptr);
                objects.push_back({&id, pattern, owner, &sync, gold, j == 2 && owner >= 0});
            }
        server.NetworkLateUpdate();
        for (auto& c : conns) {
            c->Flush();
            c->entries.clear();
        }
        // Ready when observed, and not when the states go out.
        conns[5]->isReady = false;
        for (int frame : {0, 5}) {
            std::map<uint32_t, const Object*> changed;
            for (const Object& o : objects)
                if (o.id->netId() % kPerPattern == static_cast<uint32_t>(frame) || o.owner >= 0) {
                    if (!o.ownerOnly || frame == 0) o.sync->state = frame + 10;
                    if (o.owned) o.owned->gold = frame + 20;
                    changed[o.id->netId()] = &o;
                }
            server.NetworkLateUpdate();
            for (int k = 0; k < kConns; ++k) {
                RecordingConnection& c = *conns[static_cast<std::size_t>(k)];
                c.Flush();
                std::map<uint32_t, int> got;
                for (const std::vector<uint8_t>& e : c.entries) {
                    NetworkReader r(e);
                    ASSERT_EQ(r.ReadUShort(), ObjectStateMessage::Id);
                    const uint32_t netId = r.ReadUInt();
                    r.ReadUInt();
                    const uint8_t mask = r.ReadByte();
                    const Object* o = changed.at(netId);
                    const uint8_t expectedMask = o->owner != k ? 1 : o->ownerOnly && frame != 0 ? 2 : 3;
                    EXPECT_EQ(mask, expectedMask) << "object " << netId << " to " << k;
                    ++got[netId];
                }
                c.entries.clear();
                std::map<uint32_t, int> expected;
                if (k != 5)
                    for (auto& [netId, o] : changed)
                        if ((o->pattern >> k) & 1 && (o->owner == k || !o->ownerOnly || frame == 0)) expected[netId] = 1;
                EXPECT_EQ(got, expected) << "connection " << k << ", frame " << frame;
            }
        }
        server.SetInterestManager(nullptr);
        server.Shutdown();
    }
    Engine::ResetForTests();
}

// Components whose full state reads more than their fields and lists: a layout of their own from
// a value the layer does not see change, their fields and lists with a value after them, and a
// field that travels as another object's net id.
class Noted : public NetworkBehaviour {
public:
    std::string note;
    void OnSerialize(NetworkWriter& w, bool) override { w.WriteString(note); }
    void OnDeserialize(NetworkReader& r, bool) override { note = r.ReadString(); }
};

class Tailed : public TestEntity {
public:
    int32_t tail = 0;
    void OnSerialize(NetworkWriter& w, bool initialState) override {
        TestEntity::OnSerialize(w, initialState);
        if (initialState) w.WriteInt(tail);
    }
};

class Pointing : public NetworkBehaviour {
public:
    Pointing() { SyncFields({&at, &count}); }
    SyncVar<Handle<NetworkIdentity>> at;
    SyncVar<int32_t> count;
};

// Wakes when its full state is written, as a sleeping monster does.
class Dozing : public NetworkBehaviour {
public:
    Dozing() { SyncFields({&mood}); }
    SyncVar<int32_t> mood;
    int written = 0;
    void OnSerialize(NetworkWriter& w, bool initialState) override {
        if (initialState) {
            ++written;
            Wake();
        }
        NetworkBehaviour::OnSerialize(w, initialState);
    }
};

// Patterns as above; each frame's interest pass rebuilds the objects the test names.
class ShiftingInterest : public PatternInterest {
public:
    std::vector<NetworkIdentity*> rebuild;
    void Update() override {
        for (NetworkIdentity* id : rebuild) attachedServer()->RebuildObservers(*id);
        rebuild.clear();
    }
};

// Ready connections that record what they are handed, each named by the interest in turn.
std::vector<std::unique_ptr<RecordingConnection>> ReadyRecorders(NetworkServer& server, PatternInterest& interest,
                                                                 int count) {
    std::vector<std::unique_ptr<RecordingConnection>> conns;
    for (int i = 0; i < count; ++i) {
        conns.push_back(std::make_unique<RecordingConnection>(server, i + 1, TransportLimits{}));
        conns.back()->isReady = true;
        interest.conns.push_back(conns.back().get());
    }
    return conns;
}

// The spawn messages a connection was handed, by net id; the rest of its entries are dropped.
std::multimap<uint32_t, ObjectSpawnMessage> TakeSpawns(RecordingConnection& c, std::vector<std::vector<uint8_t>>& keep) {
    c.Flush();
    keep = std::move(c.entries);
    c.entries.clear();
    std::multimap<uint32_t, ObjectSpawnMessage> spawns;
    for (const std::vector<uint8_t>& e : keep) {
        NetworkReader r(e);
        if (r.ReadUShort() != ObjectSpawnMessage::Id) continue;
        ObjectSpawnMessage m = ObjectSpawnMessage::Deserialize(r);
        spawns.emplace(m.netId, m);
    }
    return spawns;
}

std::vector<uint8_t> Bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// A spawn carries the object's full state as it stands when the frame first spawns it, however
// many frames its kept bytes have waited: objects move and change nation, fields and lists change
// (their queued changes sent at each component's own interval), values the layer does not see
// change, an object referred to comes back under a new net id, and observers come and go, owners
// among them.
TEST(ObserverLists, EverySpawnCarriesTheFullStateOfItsMoment) {
    Engine::ResetForTests();
    {
        NetworkServer server;
        double now = 1.0;
        server.clock = [&now] { return now; };
        ShiftingInterest interest;
        server.SetInterestManager(&interest);
        server.StartWithoutTransport();
        constexpr int kConns = 6, kObjects = 40;
        constexpr uint32_t kEveryone = (1u << kConns) - 1;
        std::mt19937 rng(11);
        auto pick = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
        auto chance = [&](uint32_t percent) { return rng() % 100 < percent; };
        auto conns = ReadyRecorders(server, interest, kConns);
        struct Object {
            SceneObject* so;
            NetworkIdentity* id;
            TestPlayer* player;
            FastSync* sync;
            Noted* noted = nullptr;
            Tailed* tailed = nullptr;
            Pointing* pointing = nullptr;
            OnlyOwnerSync* owned = nullptr;
            int owner = -1;
        };
        std::vector<Object> objects;
        for (int i = 0; i < kObjects; ++i) {
            SceneObject& so = SceneObject::Create("o");
            Object o{&so, &so.AddComponent<NetworkIdentity>(), &so.AddComponent<TestPlayer>(), &so.AddComponent<FastSync>()};
            o.id->assetId = 3;
            if (i % 3 == 0) o.noted = &so.AddComponent<Noted>();
            if (i % 4 == 1) o.tailed = &so.AddComponent<Tailed>();
            if (i % 5 == 2) o.pointing = &so.AddComponent<Pointing>();
            if (i % 7 == 0) {
                o.owner = i % kConns;
                o.owned = &so.AddComponent<OnlyOwnerSync>();
            }
            const float intervals[] = {0, 0.05f, 0.3f};
            for (NetworkBehaviour* b : so.GetComponents<NetworkBehaviour>()) b->SetSyncInterval(intervals[pick(3)]);
            interest.patterns[o.id] = rng() & kEveryone;
            server.Spawn(so, o.owner >= 0 ? conns[static_cast<std::size_t>(o.owner)].get() : nullptr);
            objects.push_back(o);
        }
        server.NetworkLateUpdate();
        std::vector<std::vector<uint8_t>> entries;
        for (auto& c : conns) TakeSpawns(*c, entries);
        std::map<std::pair<uint32_t, bool>, std::vector<uint8_t>> before;  // each stream's last spawned payload
        int again = 0, anew = 0;
        for (int frame = 0; frame < 150; ++frame) {
            now += 0.02;
            // An object that others refer to goes and comes back under a new net id (and is left
            // alone for the rest of the frame: a spawn reuses its frame's full state).
            int respawned = -1;
            if (chance(15)) {
                respawned = pick(kObjects);
                if (objects[static_cast<std::size_t>(respawned)].owner >= 0) respawned = -1;
                else {
                    SceneObject& so = *objects[static_cast<std::size_t>(respawned)].so;
                    server.UnSpawn(so);
                    server.Spawn(so);
                }
            }
            for (int k = 0; k < kObjects; ++k) {
                if (k == respawned) continue;
                Object& o = objects[static_cast<std::size_t>(k)];
                TestPlayer& p = *o.player;
                if (chance(15)) p.level = pick(4);
                if (chance(10)) p.title = std::string(static_cast<std::size_t>(pick(3)), 't');
                if (chance(10)) p.items.Add(pick(50));
                if (chance(5) && !p.items.empty()) p.items.RemoveAt(static_cast<std::size_t>(pick(static_cast<uint32_t>(p.items.size()))));
                if (chance(5) && !p.items.empty()) p.items.Set(static_cast<std::size_t>(pick(static_cast<uint32_t>(p.items.size()))), pick(50));
                if (chance(2)) p.items.Clear();
                if (chance(10)) o.sync->state = pick(3);
                if (o.noted && chance(15)) o.noted->note = std::string(static_cast<std::size_t>(pick(3)), 'n');
                if (o.tailed && chance(15)) o.tailed->tail = pick(3);
                if (o.tailed && chance(10)) o.tailed->items.Add(pick(3));
                if (o.pointing && chance(10)) o.pointing->at = Handle<NetworkIdentity>(objects[static_cast<std::size_t>(pick(kObjects))].id);
                if (o.pointing && chance(5)) o.pointing->count = pick(3);
                if (o.owned && chance(10)) o.owned->gold = pick(3);
                if (o.owned && chance(5)) o.owned->inventory.Add(ItemSlot());
                if (chance(10)) o.so->transform().SetPosition({static_cast<float>(pick(5)), 0, static_cast<float>(pick(5))});
                if (chance(3)) o.id->nation = static_cast<uint8_t>(pick(3));
                if (chance(20)) {
                    interest.patterns[o.id] = rng() & kEveryone;
                    interest.rebuild.push_back(o.id);
                }
            }
            std::map<std::pair<uint32_t, bool>, std::vector<uint8_t>> expected;
            for (const Object& o : objects)
                for (bool forOwner : {false, true}) {
                    NetworkWriter w;
                    o.id->SerializeFull(forOwner, w);
                    expected[{o.id->netId(), forOwner}] = Bytes(w.ToSpan());
                }
            // A connection that owns objects is sent all it observes again (its own objects first
            // among them), from the same states.
            if (chance(10)) {
                RecordingConnection& c = *conns[static_cast<std::size_t>(pick(kConns))];
                server.SetClientNotReady(c);
                server.SetClientReady(c);
            }
            server.NetworkLateUpdate();
            std::map<std::pair<uint32_t, bool>, std::vector<uint8_t>> sent;
            for (int k = 0; k < kConns; ++k)
                for (auto& [netId, m] : TakeSpawns(*conns[static_cast<std::size_t>(k)], entries)) {
                    NetworkIdentity* id = server.FindSpawned(netId);
                    const std::pair<uint32_t, bool> stream{netId, m.isOwner};
                    if (!id || !expected.count(stream)) {
                        ADD_FAILURE() << "a spawn of the unknown object " << netId;
                        continue;
                    }
                    EXPECT_EQ(Bytes(m.payload), expected.at(stream)) << "object " << netId << ", frame " << frame;
                    EXPECT_EQ(m.position, id->transform().localPosition());
                    EXPECT_EQ(m.nation, id->nation);
                    EXPECT_EQ(m.isOwner, id->connectionToClient() == conns[static_cast<std::size_t>(k)].get());
                    sent[stream] = Bytes(m.payload);
                }
            for (auto& [stream, payload] : sent) {
                auto it = before.find(stream);
                if (it != before.end()) (it->second == payload ? again : anew) += 1;
                before[stream] = payload;
            }
            if (::testing::Test::HasFailure()) break;
        }
        // Both kinds were met often: full states spawned again unchanged, and changed since.
        EXPECT_GT(again, 100);
        EXPECT_GT(anew, 100);
        server.SetInterestManager(nullptr);
        server.Shutdown();
    }
    Engine::ResetForTests();
}

// A full state is not written again while nothing in it changed, except where the component
// asks for its write: one that sleeps is written again (and so woken) for a spawn of a later frame.
TEST(ObserverLists, AComponentWrittenForItsFullStateIsWrittenAgainOnceItSleeps) {
    Engine::ResetForTests();
    {
        NetworkServer server;
        server.clock = [] { return 1.0; };
        ShiftingInterest interest;
        server.SetInterestManager(&interest);
        server.StartWithoutTransport();
        auto conns = ReadyRecorders(server, interest, 4);
        SceneObject& so = SceneObject::Create("monster");
        auto& id = so.AddComponent<NetworkIdentity>();
        id.assetId = 3;
        auto& dozing = so.AddComponent<Dozing>();
        interest.patterns[&id] = 1;
        server.Spawn(so);
        server.NetworkLateUpdate();
        EXPECT_EQ(dozing.written, 1);
        std::vector<std::vector<uint8_t>> entries;
        // Seen by one more connection each frame.
        auto frame = [&](uint32_t pattern) {
            interest.patterns[&id] = pattern;
            interest.rebuild.push_back(&id);
            server.NetworkLateUpdate();
            auto spawns = TakeSpawns(*conns[static_cast<std::size_t>(std::bit_width(pattern) - 1)], entries);
            return spawns.size() == 1 ? Bytes(spawns.begin()->second.payload) : std::vector<uint8_t>{};
        };
        const std::vector<uint8_t> first = frame(3);
        EXPECT_EQ(dozing.written, 1) << "kept from the frame before";
        dozing.Sleep();
        EXPECT_EQ(frame(7), first);
        EXPECT_EQ(dozing.written, 2);
        EXPECT_FALSE(dozing.sleeping());
        dozing.mood = 4;
        NetworkWriter now;
        id.SerializeFull(false, now);
        EXPECT_EQ(dozing.written, 3);
        EXPECT_EQ(frame(15), Bytes(now.ToSpan()));
        EXPECT_EQ(dozing.written, 4);
        server.SetInterestManager(nullptr);
        server.Shutdown();
    }
    Engine::ResetForTests();
}

// A server without sockets on a clock the test sets, with ready connections that record what they
// are handed, observing through patterns.
struct PatternServer {
    explicit PatternServer(int connections) {
        server.clock = [this] { return now; };
        server.SetInterestManager(&interest);
        server.StartWithoutTransport();
        conns = ReadyRecorders(server, interest, connections);
    }
    ~PatternServer() {
        server.SetInterestManager(nullptr);
        server.Shutdown();
    }
    NetworkServer server;
    double now = 5.0;
    PatternInterest interest;
    std::vector<std::unique_ptr<RecordingConnection>> conns;
};

// Each object's state message leaves in the frame its changes fall due, and holds those: the
// components of each object wait for intervals of their own that grow and shrink while a change
// waits, on a clock that runs unevenly, checked against each component's own test before each frame.
TEST(ObserverLists, StatesLeaveInTheFrameTheirChangesFallDue) {
    Engine::ResetForTests();
    {
        PatternServer clocked(3);
        NetworkServer& server = clocked.server;
        double& now = clocked.now;
        auto& conns = clocked.conns;
        std::mt19937 rng(17);
        auto pick = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
        struct Object {
            NetworkIdentity* id;
            FastSync* fast;
            OnlyOwnerSync* own;
            TestEntity* entity;
        };
        std::vector<Object> objects;
        for (int i = 0; i < 30; ++i) {
            SceneObject& so = SceneObject::Create("o" + std::to_string(i));
            auto& id = so.AddComponent<NetworkIdentity>();
            id.assetId = 3;
            objects.push_back({&id, &so.AddComponent<FastSync>(), &so.AddComponent<OnlyOwnerSync>(),
                               &so.AddComponent<TestEntity>()});
            clocked.interest.patterns[&id] = static_cast<uint32_t>(1 + pick(7));
            server.Spawn(so, i % 3 == 0 ? conns[static_cast<std::size_t>(pick(3))].get() : nullptr);
        }
        const float intervals[] = {0, 0.05f, 0.1f, 0.25f, 1};
        const double steps[] = {0, 0.01, 0.02, 0.02, 0.05, 0.3};
        using Key = std::pair<int, uint32_t>;  // connection, object
        int sent = 0, waited = 0;
        for (int frame = 0; frame < 300; ++frame) {
            now += steps[pick(6)];
            for (Object& o : objects) {
                for (NetworkBehaviour* b : {static_cast<NetworkBehaviour*>(o.fast), static_cast<NetworkBehaviour*>(o.own),
                                            static_cast<NetworkBehaviour*>(o.entity)})
                    if (pick(8) == 0) b->SetSyncInterval(intervals[pick(5)]);
                if (pick(3) == 0) o.fast->state = frame;
                if (pick(6) == 0) o.own->gold = frame;
                if (pick(10) == 0) o.entity->items.Add(frame);
            }
            std::map<Key, std::vector<uint8_t>> expected, got;
            for (const Object& o : objects) {
                // The reference: each component's own test says whether its change is due; the
                // owner's stream holds the due ones, the others' those that are not owner-only.
                const auto& list = o.id->NetworkBehaviours();
                uint64_t ownerMask = 0, othersMask = 0;
                for (std::size_t k = 0; k < list.size(); ++k) {
                    if (!list[k]->IsDirty(now)) continue;
                    ownerMask |= uint64_t{1} << k;
                    if (list[k]->syncMode == SyncMode::Observers) othersMask |= uint64_t{1} << k;
                }
                if (ownerMask == 0) {
                    waited += o.id->AnyComponentChanged();
                    continue;
                }
                ++sent;
                NetworkWriter owner, others;
                owner.WriteCompact(ownerMask);
                if (othersMask != 0) others.WriteCompact(othersMask);
                for (std::size_t k = 0; k < list.size(); ++k) {
                    if (!((ownerMask >> k) & 1)) continue;
                    const std::size_t start = owner.Position();
                    o.id->SerializeComponentContent(k, false, owner);
                    if ((othersMask >> k) & 1) others.WriteBytes(owner.Data() + start, owner.Position() - start);
                }
                for (const auto& [cid, c] : o.id->observers()) {
                    const NetworkWriter& stream = o.id->connectionToClient() == c ? owner : others;
                    if (stream.Position() != 0) expected[{cid, o.id->netId()}] = Bytes(stream.ToSpan());
                }
            }
            server.NetworkLateUpdate();
            for (auto& c : conns) {
                c->Flush();
                for (const std::vector<uint8_t>& e : c->entries) {
                    NetworkReader r(e);
                    if (r.ReadUShort() != ObjectStateMessage::Id) continue;
                    const uint32_t netId = r.ReadUInt();
                    EXPECT_TRUE(got.emplace(Key{c->connectionId, netId}, Bytes(r.ReadBytesAndSize())).second)
                        << "object " << netId << " twice to connection " << c->connectionId;
                }
                c->entries.clear();
            }
            EXPECT_EQ(got, expected) << "frame " << frame;
            if (got != expected) break;
        }
        EXPECT_GT(sent, 1500);
        EXPECT_GT(waited, 1500);
    }
    Engine::ResetForTests();
}

// The passes over the connections (state, guards, flush) go in id order, whichever order the
// connections came and left in, and a received frame finds its connection by id.
TEST_F(NetworkTest, ConnectionsStayInIdOrderAsTheyComeAndGo) {
    auto ids = [&] {
        std::vector<int> out;
        for (const NetworkConnectionToClient& c : server.connections()) {
            EXPECT_EQ(server.FindConnection(c.connectionId), &c);
            out.push_back(c.connectionId);
        }
        return out;
    };
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(std::make_unique<TestClient>(port));
    ASSERT_TRUE(Pump([&] { return server.connections().size() == 3; }));
    const std::vector<int> first = ids();
    ASSERT_TRUE(std::is_sorted(first.begin(), first.end()));
    clients[1]->client.Disconnect();
    ASSERT_TRUE(Pump([&] { return server.connections().size() == 2; }));
    EXPECT_EQ(server.FindConnection(first[1]), nullptr);
    // The local client's connection (id 0) comes last and goes first.
    NetworkClient host;
    host.AttachToFrameLoop();
    host.ConnectHost(server);
    clients.push_back(std::make_unique<TestClient>(port));
    ASSERT_TRUE(Pump([&] { return server.connections().size() == 4; }));
    const std::vector<int> now = ids();
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(now[0], 0);
    EXPECT_EQ(now[1], first[0]);
    EXPECT_EQ(now[2], first[2]);
    EXPECT_GT(now[3], first[2]);
    // Every one of them is served: each ready remote client gets its player.
    ASSERT_TRUE(Pump([&] {
        return clients[0]->client.localPlayer() && clients[2]->client.localPlayer() && clients[3]->client.localPlayer();
    }));
    host.Disconnect();
}

TEST_F(NetworkTest, HostModeSharesObjectsThroughALocalConnection) {
    NetworkClient host;
    host.AttachToFrameLoop();
    host.OnConnected = [&] { host.Ready(); };
    host.ConnectHost(server);
    ASSERT_TRUE(Pump([&] { return host.localPlayer() != nullptr; }));
    auto* p = host.localPlayer()->GetComponent<TestPlayer>();
    EXPECT_TRUE(p->isServer() && p->isClient() && p->isLocalPlayer());
    p->SendCommand(kCmdSetTitle, "CmdSetTitle", std::string("host"));
    ASSERT_TRUE(Pump([&] { return p->title.Get() == "host"; }));
    EXPECT_EQ(p->lastSender, server.localConnection());
    p->SendTargetRpc(nullptr, kTargetHello, "TargetHello", std::string("x"), std::string("y"));
    ASSERT_TRUE(Pump([&] { return p->hellos.size() == 1; }));
    host.Disconnect();
    ASSERT_TRUE(Pump([&] { return server.connections().empty() && server.spawned().empty(); }));
    // The host's client that left by itself can come back.
    EXPECT_EQ(server.localConnection(), nullptr);
    host.ConnectHost(server);
    ASSERT_TRUE(Pump([&] { return host.localPlayer() != nullptr; }));
    host.Disconnect();
}

}  // namespace
