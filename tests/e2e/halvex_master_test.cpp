// The master arrangement with real processes: `halvex -master`, `halvex -spawner` with two slots
// and the game-server stand-in that the spawner starts; the players are Halvex clients here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "chat/halvex/game_registry.h"
#include "chat/halvex/halvex_components.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/master_login.h"
#include "chat/halvex/matchmaking.h"
#include "net/tcp_transport.h"
#include "platform/engine/engine.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/halvex_process.h"

using namespace std::chrono_literals;

namespace {

std::uint16_t FreePort() {
    TcpServerTransport t;
    std::uint16_t p = t.Listen(0, "127.0.0.1");
    t.Stop();
    return p;
}

// Two neighbouring free ports for the spawner's two slots.
std::uint16_t FreePortPair() {
    for (int i = 0; i < 50; ++i) {
        std::uint16_t p = FreePort();
        if (p >= 65535) continue;
        try {
            TcpServerTransport a, b;
            a.Listen(p, "127.0.0.1");
            b.Listen(static_cast<std::uint16_t>(p + 1), "127.0.0.1");
            return p;
        } catch (const std::exception&) {
        }
    }
    return 0;
}

// Runs this process's frames (its sends go out) until the child has written the text `times` times.
bool Seen(const e2e::HalvexChild& child, const std::string& text, std::chrono::milliseconds limit, int times = 1) {
    return e2e::PumpUntil([&] { return child.Count(text) >= times; }, limit);
}

struct Player {
    Halvex::HalvexClient* client = nullptr;
    Halvex::ClientAuthentication* login = nullptr;
    Halvex::ClientGameManager* games = nullptr;
    Halvex::ClientMatchMaking* match = nullptr;
};

class HalvexMaster : public ::testing::Test {
protected:
    void SetUp() override {
        e2e::PrepareClientProcess("halvexPlayers");
        Halvex::RegisterHalvexComponents();
        dir = std::filesystem::temp_directory_path() / ("halvex-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        masterPort = FreePort();
        slotPort = FreePortPair();
        ASSERT_NE(slotPort, 0);
        WriteIni(HALVEX_GAME_SERVER);
    }
    // The program the spawner starts: the stand-in, or the real game.
    void WriteIni(const std::filesystem::path& standIn) {
        std::ofstream ini(dir / "server.ini");
        ini << "[game]\ndriver=sqlite\ndb_name=game.db\n";
        ini << "[halvex_master]\nlisten_address=127.0.0.1\nport=" << masterPort << "\nmaster_address=127.0.0.1\n"
            << "master_port=" << masterPort << "\n"
            << "account1=player:player:" << Database::HashSecret("pw") << "\n"
            << "account2=spawner:service:" << Database::HashSecret("svc-pw") << "\n"
            << "service_login=spawner\nservice_password=svc-pw\n"
            << "ProcessPath=" << standIn.parent_path().string() << "\nProcessName=" << standIn.filename().string()
            << "\nSpawnerNetworkAddress=127.0.0.1\nStartingNetworkPort=" << slotPort
            << "\nallocatedPorts=1\nMaximumProcesses=2\nHealthCheckPollRate=1\n"
            << "MinimumPlayersForGame=1\nMatchMakingPollRate=1\nMaxMinutesOfIdle=0\n";
    }
    void TearDown() override {
        // The spawner leaves its servers running when it ends: stop the ones it started here.
        std::regex started(R"(\[ProcessSpawner\] - process (\d+) runs in slot)");
        std::string out = spawner.Output();
        for (std::sregex_iterator it(out.begin(), out.end(), started), end; it != end; ++it)
            ::kill(std::stoi((*it)[1]), SIGKILL);
        master.Kill(SIGKILL);
        spawner.Kill(SIGKILL);
        Engine::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    void StartMaster() {
        master.Start(HALVEX_BINARY, {"-master", "-dataPath", dir.string()}, dir / "master.log");
        ASSERT_TRUE(Seen(master, "listening on port", 10s, ++masterStarts)) << master.Output();
    }
    Player Connect(const std::string& name) {
        SceneObject& o = SceneObject::Create(name);
        auto& t = o.AddComponent<Halvex::HalvexTransport>();
        t.port = masterPort;
        Player p;
        p.client = &o.AddComponent<Halvex::HalvexClient>(nlohmann::json{{"DontDestroy", false}});
        p.client->networkAddress = "127.0.0.1";
        o.AddComponent<Halvex::ModuleManager>();
        p.login = &o.AddComponent<Halvex::ClientAuthentication>();
        p.games = &o.AddComponent<Halvex::ClientGameManager>();
        p.match = &o.AddComponent<Halvex::ClientMatchMaking>();
        EXPECT_TRUE(e2e::PumpUntil([&] { return p.client->isConnected(); }));
        return p;
    }
    Player LoggedIn(const std::string& name) {
        Player p = Connect(name);
        p.login->SendLoginMsg("player", "pw");
        EXPECT_TRUE(e2e::PumpUntil([&] { return p.login->loginSucessful; }));
        return p;
    }
    // The pid of the stand-in the spawner started in a slot, its latest.
    pid_t StandInPid(int slot) const {
        std::regex started(R"(\[ProcessSpawner\] - process (\d+) runs in slot (\d+))");
        std::string out = spawner.Output();
        pid_t pid = -1;
        for (std::sregex_iterator it(out.begin(), out.end(), started), end; it != end; ++it)
            if (std::stoi((*it)[2]) == slot) pid = std::stoi((*it)[1]);
        return pid;
    }
    std::size_t ListedGames(Player& p) {
        p.games->gamesList.assign(9, {});
        p.games->SendGetGameListMsg();
        e2e::PumpUntil([&] { return p.games->gamesList.size() != 9; }, 5s);
        return p.games->gamesList.size();
    }

    std::filesystem::path dir;
    std::uint16_t masterPort = 0, slotPort = 0;
    int masterStarts = 0;
    e2e::HalvexChild master, spawner;
};

TEST_F(HalvexMaster, PlayersAreMatchedOntoSpawnedServers) {
    StartMaster();
    spawner.Start(HALVEX_BINARY, {"-spawner", "-dataPath", dir.string()}, dir / "spawner.log");
    ASSERT_TRUE(Seen(master, "[MasterSpawner] - New Process Spawner Regsitered", 15s)) << master.Output()
                                                                                         << spawner.Output();
    LogCapture log;
    Player a = Connect("a");
    a.login->SendLoginMsg("player", "wrong");
    ASSERT_TRUE(e2e::PumpUntil([&] { return log.Contains("[ClientAuthentication] - Callback Error: Login error"); }));
    EXPECT_FALSE(a.login->loginSucessful);
    a.login->SendLoginMsg("player", "pw");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.login->loginSucessful; }));

    // Strangers change nothing; unsafe scene names start nothing.
    Player stranger = Connect("stranger");
    Halvex::RegisterGameMsg fakeGame;
    fakeGame.UniqueID = "fake";
    fakeGame.NetworkPort = 1;
    stranger.client->Send(fakeGame);
    Halvex::RegisterSpawnerMsg fakeSpawner;
    fakeSpawner.MaxThreads = 100;
    stranger.client->Send(fakeSpawner);
    Halvex::RequestSpawnStartMsg strangerSpawn;
    strangerSpawn.SceneName = "rizador";
    stranger.client->Send(strangerSpawn);
    for (std::string scene : {"; rm -rf x", "two words"}) {
        Halvex::RequestSpawnStartMsg bad;
        bad.SceneName = scene;
        a.client->Send(bad, [](Halvex::HalvexNetworkMessage*) {});
    }
    ASSERT_TRUE(Seen(spawner, "spawn request refused", 10s, 2)) << spawner.Output() << master.Output();
    ASSERT_TRUE(Seen(master, "[Spawn Callback] Error in SpawnRequest.", 10s)) << master.Output();
    EXPECT_EQ(spawner.Count("spawning:"), 0);
    EXPECT_EQ(spawner.Count("spawn request refused"), 2);
    EXPECT_EQ(ListedGames(a), 0u);

    // One queued user gets a match and the stand-in's address, port and scene.
    a.match->SendStartMatchMaking({});
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.games->lastChange.NetworkPort != 0; }, 20s)) << master.Output();
    EXPECT_EQ(a.games->lastChange.NetworkAddress, "127.0.0.1");
    EXPECT_EQ(a.games->lastChange.SceneName, "SuperAwesomeGame");
    const std::uint16_t aPort = a.games->lastChange.NetworkPort;
    EXPECT_TRUE(aPort == slotPort || aPort == slotPort + 1);
    TcpClientTransport joined;
    joined.Connect("127.0.0.1", aPort);
    EXPECT_TRUE(e2e::PumpUntil([&] {
        joined.Poll();
        return joined.Connected();
    }));

    // The next user, a poll later, gets a match of their own on the other slot.
    Player b = LoggedIn("b");
    b.match->SendStartMatchMaking({});
    ASSERT_TRUE(e2e::PumpUntil([&] { return b.games->lastChange.NetworkPort != 0; }, 20s)) << master.Output();
    EXPECT_NE(b.games->lastChange.NetworkPort, aPort);
    EXPECT_EQ(ListedGames(a), 2u);

    // The third finds both slots taken; while it waits, one stand-in is killed: its slot and its
    // registry entry go, and the third user's match, cancelled after 30 s, is made again there.
    Player c = LoggedIn("c");
    c.match->SendStartMatchMaking({});
    ASSERT_TRUE(Seen(master, "No Spawners with slots free available to service SpawnRequest.", 20s));
    const int aSlot = aPort - slotPort;
    ASSERT_GT(StandInPid(aSlot), 0);
    ::kill(StandInPid(aSlot), SIGKILL);
    ASSERT_TRUE(Seen(spawner, "Removing process that has exited", 10s));
    EXPECT_TRUE(e2e::PumpUntil([&] { return ListedGames(a) == 1u; }, 10s));
    ASSERT_TRUE(e2e::PumpUntil([&] { return c.games->lastChange.NetworkPort != 0; }, 60s)) << master.Output();
    EXPECT_TRUE(master.Count("Cancelling match.") >= 1);
    EXPECT_EQ(c.games->lastChange.NetworkPort, aPort);

    // The master restarts: the spawner and the game servers come back, and spawning goes on.
    ::kill(StandInPid(1 - aSlot), SIGKILL);  // b's server: frees the other slot
    master.Kill(SIGKILL);
    StartMaster();
    ASSERT_TRUE(Seen(spawner, "[ProcessSpawner] - Registering to Master", 15s, 2)) << spawner.Output();
    ASSERT_TRUE(Seen(master, "[MasterSpawner] - New Process Spawner Regsitered", 15s)) << master.Output();
    Player d = LoggedIn("d");
    ASSERT_TRUE(e2e::PumpUntil([&] { return ListedGames(d) == 1u; }, 15s));  // c's server registered again
    d.match->SendStartMatchMaking({});
    ASSERT_TRUE(e2e::PumpUntil([&] { return d.games->lastChange.NetworkPort != 0; }, 20s)) << master.Output();
    EXPECT_NE(d.games->lastChange.NetworkPort, aPort);
}

// The shipped map server as the spawned program: it is started with the switches it takes and
// serves the slot's port.
TEST_F(HalvexMaster, TheSpawnerStartsTheShippedMapServerOnItsSlot) {
    WriteIni(GAME_BINARY);
    StartMaster();
    spawner.Start(HALVEX_BINARY, {"-spawner", "-dataPath", dir.string()}, dir / "spawner.log");
    ASSERT_TRUE(Seen(master, "[MasterSpawner] - New Process Spawner Regsitered", 15s)) << master.Output()
                                                                                         << spawner.Output();
    Player a = LoggedIn("a");
    Halvex::RequestSpawnStartMsg request;
    request.SceneName = "rizador";
    a.client->Send(request, [](Halvex::HalvexNetworkMessage*) {});
    // The map server writes to the spawner's output.
    const std::string listening = "listening on port " + std::to_string(slotPort) + " for channel 0";
    ASSERT_TRUE(Seen(spawner, listening, 120s)) << spawner.Output();
    EXPECT_EQ(spawner.Count("unknown switch"), 0) << spawner.Output();
    EXPECT_EQ(spawner.Count("-doruvida -zone rizador -port " + std::to_string(slotPort) + " -dataPath "), 1)
        << spawner.Output();
    TcpClientTransport joined;
    joined.Connect("127.0.0.1", slotPort);
    EXPECT_TRUE(e2e::PumpUntil([&] {
        joined.Poll();
        return joined.Connected();
    }));
}

}  // namespace
