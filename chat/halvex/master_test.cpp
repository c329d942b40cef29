/*
 * Tests the master's modules together: login, game registry, spawner choice and matchmaking. The
 * fixture puts them on one server with a player and a service account, and Join adds clients that
 * log in over real sockets. Matchmaking advances on a 10 s poll, so those tests first pump until
 * the messages have arrived and then step the clock by 10 s. Spawners and game servers are played
 * by clients with the service login.
 */
#include <gtest/gtest.h>

#include "chat/halvex/game_registry.h"
#include "chat/halvex/halvex_test_support.h"
#include "chat/halvex/master_login.h"
#include "chat/halvex/master_spawner.h"
#include "chat/halvex/matchmaking.h"

using namespace Halvex;
using namespace halvex_test;

namespace {

// Stored "hashes" of the test: the password behind a prefix (the real check is the login road's).
bool FakeVerify(const std::string& password, const std::string& stored) { return stored == "plain:" + password; }

class Master : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngine();
        Time::UseManualClock();
        server = &MakeServer("master");
        SceneObject& o = server->sceneObject();
        o.AddComponent<ModuleManager>();
        match = &o.AddComponent<ServerMatchMaking>();
        games = &o.AddComponent<ServerGameManager>();
        spawner = &o.AddComponent<MasterSpawner>();
        auth = &o.AddComponent<ServerAuthentication>();
        // The accounts and the check are in place before the first frame, so no client can reach
        // the server without them.
        auth->accounts = {{"player", {"plain:pw", false}}, {"service", {"plain:svc", true}}};
        auth->verifySecret = FakeVerify;
        FrameLoop::Step(0.01);
        FrameLoop::Step(0.01);
        ASSERT_TRUE(server->isConnected());
    }
    void TearDown() override { Engine::ResetForTests(); }

    // One client seen from both ends: its components, and the id that the server gave its
    // connection.
    struct User {
        HalvexClient* client;
        ClientAuthentication* login;
        ClientGameManager* games;
        int connectionId = 0;
    };
    // A client of the master; logged in when a name is given.
    User Join(const std::string& name = "", const std::string& password = "") {
        HalvexClient& c = MakeClient(PortOf(*server), "user" + std::to_string(++count));
        auto& mm = c.sceneObject().AddComponent<ModuleManager>();
        (void)mm;
        auto& login = c.sceneObject().AddComponent<ClientAuthentication>();
        auto& cgm = c.sceneObject().AddComponent<ClientGameManager>();
        // The ids known before the connect are remembered, so the one that is new afterwards
        // belongs to this client. This works because clients join one at a time; two at once could
        // not be told apart.
        std::set<int> before;
        for (auto& [id, conn] : server->connections) before.insert(id);
        EXPECT_TRUE(Pump([&] { return c.isConnected() && server->connections.size() > before.size(); }));
        User u{&c, &login, &cgm};
        for (auto& [id, conn] : server->connections)
            if (!before.count(id)) u.connectionId = id;
        if (!name.empty()) {
            // Expects the login to succeed. A test of refused logins has to join without a name
            // and send the login itself, or this wait would run out.
            login.SendLoginMsg(name, password);
            EXPECT_TRUE(Pump([&] { return login.loginSucessful; }));
        }
        return u;
    }
    // Only sends the message. The caller has to pump before it can expect an entry in the
    // registry.
    void RegisterGame(User& u, const std::string& id, std::uint16_t port) {
        RegisterGameMsg m;
        m.UniqueID = id;
        m.NetworkAddress = "127.0.0.1";
        m.NetworkPort = port;
        m.SceneName = "SuperAwesomeGame";
        u.client->Send(m);
    }

    HalvexServer* server = nullptr;
    ServerAuthentication* auth = nullptr;
    MasterSpawner* spawner = nullptr;
    ServerGameManager* games = nullptr;
    ServerMatchMaking* match = nullptr;
    int count = 0;
};

TEST_F(Master, OnlyConfiguredAccountsLogInAndFailuresCloseTheConnection) {
    User a = Join("player", "pw");
    // A GUID in text form has 32 hex digits and 4 hyphens.
    EXPECT_EQ(a.login->uniqueID.size(), 36u);
    std::string first = a.login->uniqueID;
    a.login->SendLoginMsg("player", "pw");  // again on the same connection: same user
    // The id is expected not to change, so there is no condition to wait for; the reply just gets
    // time to arrive.
    Settle();
    EXPECT_EQ(a.login->uniqueID, first);
    EXPECT_EQ(auth->registeredUsers.size(), 1u);

    LogCapture log;
    User b = Join();
    // Three refusals for three different reasons: wrong password, unknown account, empty password.
    // They add up to the default limit of 3, so the connection is closed.
    for (auto [name, pw] : {std::pair{"player", "wrong"}, std::pair{"nobody", "pw"}, std::pair{"player", ""}})
        b.login->SendLoginMsg(name, pw);
    ASSERT_TRUE(Pump([&] { return !b.client->isConnected(); }));
    EXPECT_FALSE(b.login->loginSucessful);
    EXPECT_TRUE(log.Contains("[ClientAuthentication] - Callback Error: Login error"));
    // The password that was tried must not show up in the log.
    EXPECT_FALSE(log.Contains("wrong"));
    EXPECT_EQ(auth->registeredUsers.size(), 1u);

    User c = Join("player", "pw");  // the same name on another connection: another user
    EXPECT_NE(c.login->uniqueID, first);
}

TEST_F(Master, StrangersChangeNothingAndPlayersCannotRegisterServices) {
    User stranger = Join();
    User player = Join("player", "pw");
    // The stranger has no login and the player has one without the service flag. Neither is enough
    // to register a game or a spawner.
    for (User* u : {&stranger, &player}) {
        RegisterGame(*u, "fake", 9999);
        RegisterSpawnerMsg reg;
        reg.MaxThreads = 5;
        u->client->Send(reg);
    }
    RequestSpawnStartMsg spawn;
    spawn.SceneName = "x";
    stranger.client->Send(spawn);
    stranger.client->Send(StartMatchMakingMsg());
    // Nothing is supposed to happen, so the messages only get time to arrive before the lists are
    // checked.
    Settle();
    EXPECT_TRUE(games->registeredGameServers.empty());
    EXPECT_TRUE(spawner->registeredSpawners.empty());
    EXPECT_TRUE(match->playerQueue.empty());

    User service = Join("service", "svc");
    RegisterGame(service, "real", 7777);
    ASSERT_TRUE(Pump([&] { return games->registeredGameServers.size() == 1; }));
    // A status for a game that another connection registered changes nothing.
    GameStatusMsg status;
    status.UniqueID = "real";
    status.CurrentPlayers = 40;
    // The same account on a second connection: a game belongs to the connection that registered
    // it, not to the account.
    User otherService = Join("service", "svc");
    otherService.client->Send(status);
    Settle();
    EXPECT_EQ(games->registeredGameServers[0].CurrentPlayers, 0);
    // The same status from the owner is accepted, which shows that the earlier one was turned down
    // for its sender and not for its content.
    service.client->Send(status);
    ASSERT_TRUE(Pump([&] { return games->registeredGameServers[0].CurrentPlayers == 40; }));

    // Players list and join; the registry entry goes with its connection.
    player.games->SendGetGameListMsg();
    player.games->SendJoinGameMsg("real");
    // The list was asked for first on the same connection, so once the answer to the join is here
    // the list can be checked too.
    ASSERT_TRUE(Pump([&] { return player.games->lastChange.NetworkPort == 7777; }));
    ASSERT_EQ(player.games->gamesList.size(), 1u);
    EXPECT_EQ(player.games->gamesList[0].NetworkPort, 0);  // the client keeps no address or port
    service.client->StopHalvex();
    ASSERT_TRUE(Pump([&] { return games->registeredGameServers.empty(); }));
}

TEST(MasterSpawnerChoice, LeastLoadedWithAFreeSlotInRegistrationOrder) {
    // Covers the lower load, a tie that goes to the earlier entry, a full spawner that is passed
    // over, all spawners full, and no spawners.
    struct Case {
        std::vector<std::pair<int, int>> spawners;  // max, current
        int chosen;                                  // index, -1 none
    } cases[] = {
        {{{5, 2}, {5, 1}}, 1},
        {{{5, 1}, {5, 1}}, 0},
        {{{5, 5}, {5, 4}}, 1},
        {{{5, 5}, {2, 2}}, -1},
        {{}, -1},
    };
    for (auto& c : cases) {
        MasterSpawner m;
        // The index serves as the connection id, so the chosen entry can be identified from the
        // result. ChooseSpawner reads only this list, so no server is needed.
        for (std::size_t i = 0; i < c.spawners.size(); ++i)
            m.registeredSpawners.push_back({"", static_cast<int>(i), c.spawners[i].first, c.spawners[i].second});
        const SpawnerContainer* s = m.ChooseSpawner();
        EXPECT_EQ(s ? s->connectionId : -1, c.chosen);
    }
}

TEST_F(Master, QueueBecomesAMatchInReverseOrderAndIsCancelledWithoutAServer) {
    User service = Join("service", "svc");
    RegisterSpawnerMsg reg;
    reg.MaxThreads = 2;
    service.client->Send(reg);
    std::vector<RequestSpawnStartMsg> asked;
    // Plays a spawner that records each request but never starts a game server, which is what
    // later lets the match run into its time-out.
    service.client->RegisterHandler<RequestSpawnStartMsg>(
        [&](HalvexNetworkMessage& m) { asked.push_back(m.ReadMessage<RequestSpawnStartMsg>()); });
    ASSERT_TRUE(Pump([&] { return spawner->registeredSpawners.size() == 1; }));

    // All three use one account but have their own connections, and therefore count as separate
    // users.
    User a = Join("player", "pw"), b = Join("player", "pw"), c = Join("player", "pw");
    for (User* u : {&a, &b, &c, &a}) u->client->Send(StartMatchMakingMsg());  // a twice: queued once
    ASSERT_TRUE(Pump([&] { return match->playerQueue.size() == 3; }));
    // The size can reach 3 before a's second request has arrived. The extra frames let it come in,
    // so the next check really tests that it adds nothing.
    Settle();
    EXPECT_EQ(match->playerQueue.size(), 3u);
    FrameLoop::Step(10);  // the poll
    ASSERT_EQ(match->matchList.size(), 1u);
    std::vector<int> order;
    for (auto& u : match->matchList[0].matchUsers) order.push_back(u.connectionId);
    // The queue was a, b, c, and the match takes it from the back.
    EXPECT_EQ(order, (std::vector<int>{c.connectionId, b.connectionId, a.connectionId}));
    ASSERT_TRUE(Pump([&] { return asked.size() == 1; }));
    // The spawn request carries the id of the match, which is how a game server can later be
    // matched to it.
    EXPECT_EQ(asked[0].UniqueID, match->matchList[0].matchProperties.UniqueID);
    EXPECT_EQ(asked[0].SceneName, "SuperAwesomeGame");

    User late = Join("player", "pw");
    late.client->Send(StartMatchMakingMsg());
    ASSERT_TRUE(Pump([&] { return match->playerQueue.size() == 1; }));
    // No game server registers; the match is cancelled at the first poll past 30 s (here 40 s).
    FrameLoop::Step(10);  // 20 s: the late user forms a second match
    FrameLoop::Step(10);  // 30 s: not yet past the time-out
    EXPECT_EQ(match->matchList.size(), 2u);
    FrameLoop::Step(10);  // 40 s
    // Only the late user's match is left. The players of the cancelled one are back in the queue,
    // in the order they had in the match.
    ASSERT_EQ(match->matchList.size(), 1u);
    order.clear();
    for (auto& u : match->playerQueue) order.push_back(u.connectionId);
    EXPECT_EQ(order, (std::vector<int>{c.connectionId, b.connectionId, a.connectionId}));
}

TEST_F(Master, AMatchStartsWhenItsServerRegistersAndEndsWhenItLeaves) {
    User service = Join("service", "svc");
    RegisterSpawnerMsg reg;
    reg.MaxThreads = 2;
    service.client->Send(reg);
    std::string matchId;
    service.client->RegisterHandler<RequestSpawnStartMsg>(
        [&](HalvexNetworkMessage& m) { matchId = m.ReadMessage<RequestSpawnStartMsg>().UniqueID; });
    ASSERT_TRUE(Pump([&] { return spawner->registeredSpawners.size() == 1; }));
    User a = Join("player", "pw");
    User stopper = Join("player", "pw");
    a.client->Send(StartMatchMakingMsg());
    stopper.client->Send(StartMatchMakingMsg());
    // Follows the start on the same connection, so it arrives after it, and both are handled
    // before the poll. That leaves only a for the match.
    stopper.client->Send(StopMatchMakingMsg());
    Settle();
    FrameLoop::Step(10);
    ASSERT_TRUE(Pump([&] { return !matchId.empty(); }));
    ASSERT_EQ(match->matchList.size(), 1u);
    EXPECT_EQ(match->matchList[0].matchUsers.size(), 1u);

    User gameServer = Join("service", "svc");
    // Registers under the id from the spawn request; this ties the game server to the waiting
    // match.
    RegisterGame(gameServer, matchId, 7780);
    // The registration has to be in place before the clock moves, or the next poll would not find
    // the server.
    ASSERT_TRUE(Pump([&] { return games->registeredGameServers.size() == 1; }));
    FrameLoop::Step(10);
    ASSERT_TRUE(Pump([&] { return a.games->lastChange.NetworkPort == 7780; }));
    EXPECT_EQ(a.games->lastChange.SceneName, "SuperAwesomeGame");
    // The stopper was never sent to a server, so its port still has the initial 0.
    EXPECT_EQ(stopper.games->lastChange.NetworkPort, 0);
    gameServer.client->StopHalvex();
    ASSERT_TRUE(Pump([&] { return games->registeredGameServers.empty(); }));
    // Losing the server empties the registry at once, but the match itself is removed only by the
    // next poll.
    FrameLoop::Step(10);
    EXPECT_TRUE(match->matchList.empty());
}

}  // namespace
