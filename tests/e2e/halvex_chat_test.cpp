// The chat server as a real process: signed registration, whispers between two clients, and the
// clients' return after `kill -9` and a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_components.h"
#include "chat/halvex/halvex_network.h"
#include "net/tcp_transport.h"
#include "platform/engine/engine.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/halvex_process.h"

using namespace std::chrono_literals;

namespace {

// Written to server.ini as chat_key and used here to sign tokens and permits, so both ends must
// hold the same string. The test also searches the server's output for it.
constexpr const char* kKey = "e2e-chat-key";

std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A chat connection that registers its character at every connect, as the game's chat client does.
struct Chatter {
    Halvex::HalvexClient* client = nullptr;
    // Never reset: 1 after the first registration, 2 once the same client has registered again
    // after the restart.
    int setUps = 0;
    std::vector<Halvex::PrivateMessage> whispers;
    std::vector<Halvex::GlobalMessage> global;

    // The handlers capture `this`, so a Chatter must stay at its address and live for as long as
    // the network is pumped.
    Chatter(const std::string& name, std::uint16_t port, bool signedIn) {
        SceneObject& o = SceneObject::Create(name);
        auto& t = o.AddComponent<Halvex::HalvexTransport>();
        t.port = port;
        client = &o.AddComponent<Halvex::HalvexClient>(nlohmann::json{{"DontDestroy", false}});
        client->networkAddress = "127.0.0.1";
        client->RegisterHandler<Halvex::CharacterSettedUp>([this](Halvex::HalvexNetworkMessage&) { ++setUps; });
        client->RegisterHandler<Halvex::PrivateMessage>([this](Halvex::HalvexNetworkMessage& m) {
            whispers.push_back(m.ReadMessage<Halvex::PrivateMessage>());
        });
        client->RegisterHandler<Halvex::GlobalMessage>([this](Halvex::HalvexNetworkMessage& m) {
            global.push_back(m.ReadMessage<Halvex::GlobalMessage>());
        });
        // Runs at every connect, so a reconnect after the restart registers without help from the
        // test, with a token whose lifetime counts from that moment. The name and the flag are
        // captured by value because the constructor has long returned by then.
        t.OnClientConnected.Add([this, name, signedIn] {
            if (signedIn) {
                Halvex::RegisterCharacterMsg reg;
                reg.token = Halvex::MakeChatToken(kKey, {name, "", 1, NowUnix() + Halvex::kChatTokenLifetimeSeconds});
                client->Send(reg);
            } else {
                Halvex::SetupCharacterMsg setup;  // the old, unsigned way
                setup.characterName = name;
                client->Send(setup);
            }
        });
    }
    void Global(const std::string& text, const std::string& permit) {
        Halvex::PermittedGlobalMessage m;
        m.message = text;
        m.permit = permit;
        client->Send(m);
    }
    // The sender's name is left unset here; the test still expects the receiver to see it.
    void Whisper(const std::string& to, const std::string& text) {
        Halvex::PrivateMessage m;
        m.toName = to;
        m.message = text;
        client->Send(m);
    }
};

TEST(HalvexChatProcess, RefusesToStartWithoutAKeyAndCarriesLinesAcrossARestart) {
    e2e::PrepareClientProcess("chatClients");
    Halvex::RegisterHalvexComponents();
    auto dir = std::filesystem::temp_directory_path() / ("halvex-chat-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Listening on port 0 yields a free port number. The probe must stop before halvex starts, or
    // it would hold the port itself.
    TcpServerTransport probe;
    std::uint16_t port = probe.Listen(0, "127.0.0.1");
    probe.Stop();
    {
        // No chat_key yet: the first start with this folder has to fail for that reason alone.
        std::ofstream ini(dir / "server.ini");
        ini << "[halvex]\nlisten_address=127.0.0.1\nport=" << port << "\n";
    }
    e2e::HalvexChild halvex;
    // --help prints the usage and ends well; a wrong or incomplete switch is an error.
    for (auto [args, status] : {std::pair{std::vector<std::string>{"--help"}, 0},
                                std::pair{std::vector<std::string>{"--bogus"}, 2},
                                std::pair{std::vector<std::string>{"-dataPath"}, 2}}) {
        halvex.Start(HALVEX_BINARY, args, dir / "switches.log");
        EXPECT_EQ(halvex.WaitExit(10s), status) << args[0];
    }
    halvex.Start(HALVEX_BINARY, {"-dataPath", dir.string()}, dir / "nokey.log");
    EXPECT_EQ(halvex.WaitExit(10s), 1);
    EXPECT_NE(halvex.Output().find("no chat_key"), std::string::npos);
    {
        // Appending keeps the address and the port, and the key lands under [halvex], the last
        // section in the file.
        std::ofstream ini(dir / "server.ini", std::ios::app);
        ini << "chat_key=" << kKey << "\n";
    }
    halvex.Start(HALVEX_BINARY, {"-dataPath", dir.string()}, dir / "chat.log");
    ASSERT_TRUE(e2e::PumpUntil([&] { return halvex.Count("listening on port") == 1; })) << halvex.Output();
    // A second one on the taken port serves nobody: it stops at start and says why.
    e2e::HalvexChild second;
    // The same data folder means the same port, which the first process still holds.
    second.Start(HALVEX_BINARY, {"-dataPath", dir.string()}, dir / "second.log");
    EXPECT_EQ(second.WaitExit(15s), 1) << second.Output();
    EXPECT_NE(second.Output().find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << second.Output();

    Chatter ann("Ann", port, true), bob("Bob", port, true), faker("B", port, false);
    // The unsigned client is waited for by its connection, not by a confirmation. It must be
    // online before the whispers go out, or "B is_offline" would prove nothing about its refused
    // name.
    ASSERT_TRUE(e2e::PumpUntil([&] { return ann.setUps == 1 && bob.setUps == 1 && faker.client->isConnected(); }));
    ann.Whisper("Bob", "hello");
    ann.Whisper("B", "are you there");
    // Ann's single whisper is the bounce for "B"; Bob's is the line she sent him.
    ASSERT_TRUE(e2e::PumpUntil([&] { return bob.whispers.size() == 1 && ann.whispers.size() == 1; }));
    EXPECT_EQ(bob.whispers[0].characterName, "Ann");
    EXPECT_EQ(ann.whispers[0].message, "B is_offline");
    EXPECT_TRUE(faker.whispers.empty());
    EXPECT_EQ(halvex.Output().find(kKey), std::string::npos);
    // Kept in a variable because the very same permit is sent again after the restart.
    const std::string permit = Halvex::MakeChatPermit(kKey, Halvex::PermitKind::Global, "Ann", 1, "paid", NowUnix());
    ann.Global("paid", permit);
    ASSERT_TRUE(e2e::PumpUntil([&] { return bob.global.size() == 1; }));

    // SIGKILL cannot be caught, so the process gets no chance to save anything on its way out; a
    // used permit must already be on record.
    halvex.Kill(SIGKILL);
    halvex.Start(HALVEX_BINARY, {"-dataPath", dir.string()}, dir / "chat2.log");
    ASSERT_TRUE(e2e::PumpUntil([&] { return ann.setUps == 2 && bob.setUps == 2; }, 15s)) << halvex.Output();
    bob.Whisper("Ann", "back again");
    // Two in all: the earlier bounce at index 0 and Bob's line at index 1.
    ASSERT_TRUE(e2e::PumpUntil([&] { return ann.whispers.size() == 2; }));
    EXPECT_EQ(ann.whispers[1].characterName, "Bob");
    // A permit used before the restart stays used after it.
    ann.Global("paid", permit);
    // Sent after the reused permit on the same connection, so its arrival shows that the server
    // has got past the repeated line.
    ann.Global("paid again", Halvex::MakeChatPermit(kKey, Halvex::PermitKind::Global, "Ann", 1, "paid again", NowUnix()));
    ASSERT_TRUE(e2e::PumpUntil([&] { return bob.global.size() == 2; }));
    // The condition never holds, so this just pumps for 300 ms, leaving time for a stray third
    // line to show up.
    e2e::PumpUntil([] { return false; }, 300ms);
    ASSERT_EQ(bob.global.size(), 2u);
    EXPECT_EQ(bob.global[1].message, "paid again");

    halvex.Kill(SIGTERM);
    EXPECT_NE(halvex.Output().find("[HalvexServer] Stopping Server"), std::string::npos);
    // Runs while the three chatters still exist, since their handlers point into them.
    Engine::ResetForTests();
    // A failed ASSERT returns before this line and so leaves the folder with its logs.
    std::filesystem::remove_all(dir);
}

}  // namespace
