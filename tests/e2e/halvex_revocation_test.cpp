// What a changed client could do with the chat server after a game master acted on its player:
// a real `halvex`, the "rizador" map server that reaches it through "chat_server", two phones
// whose chat-server clients register with the tokens their map server signs, and a raw
// connection that keeps the first phone's token from before the mute. The mute and the ban reach
// the chat server from the map server itself, so the old token no longer speaks.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chat/chat_global.h"
#include "chat/halvex/chat_client.h"
#include "chat/halvex/halvex_components.h"
#include "chat/halvex/halvex_messages.h"
#include "chat/halvex/halvex_modules.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/halvex_transport.h"
#include "entities/player.h"
#include "net/tcp_transport.h"
#include "platform/engine/engine.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/halvex_process.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kKey = "revocation-e2e-chat-key";

// One phone: its chat-server client, made as the loader makes one, and the whispers it got.
struct Phone {
    std::string name;
    Halvex::ChatClient* chat = nullptr;
    std::unique_ptr<ClientConnection> conn;
    Player* me = nullptr;
    std::vector<std::string> whispers;  // "sender:text"

    Phone(const std::string& n, std::uint16_t chatPort) : name(n) {
        SceneObject& o = SceneObject::Create("ChatClient" + n);
        o.AddComponent<Halvex::HalvexTransport>().port = chatPort;
        o.AddComponent<Halvex::HalvexClient>(nlohmann::json{{"DontDestroy", false}}).networkAddress = "127.0.0.1";
        o.AddComponent<Halvex::ModuleManager>(nlohmann::json{{"SearchChildrenForModule", true}});
        chat = &o.AddComponent<Halvex::ChatClient>();
        ChatGlobal::BindClient(*chat, [this] { return me; });
        chat->hooks.OnPM = [this](const std::string& s, const std::string& t) { whispers.push_back(s + ":" + t); };
    }
};

// A chat connection that speaks with whatever token it holds, as a changed client would.
struct RawChat {
    Halvex::HalvexClient* client = nullptr;
    int setUps = 0;

    explicit RawChat(std::uint16_t port) {
        SceneObject& o = SceneObject::Create("RawChat");
        o.AddComponent<Halvex::HalvexTransport>().port = port;
        client = &o.AddComponent<Halvex::HalvexClient>(nlohmann::json{{"DontDestroy", false}});
        client->networkAddress = "127.0.0.1";
        client->RegisterHandler<Halvex::CharacterSettedUp>([this](Halvex::HalvexNetworkMessage&) { ++setUps; });
    }
    void Register(const std::string& token) {
        Halvex::RegisterCharacterMsg m;
        m.token = token;
        client->Send(m);
    }
    void Whisper(const std::string& to, const std::string& text) {
        Halvex::PrivateMessage m;
        m.toName = to;
        m.message = text;
        client->Send(m);
    }
};

std::uint16_t FreePort() {
    TcpServerTransport probe;
    std::uint16_t port = probe.Listen(0, "127.0.0.1");
    probe.Stop();
    return port;
}

TEST(HalvexRevocation, AMutedOrBannedPlayersOldTokenNoLongerSpeaks) {
    e2e::WorkFolder folder(e2e::Driver::SQLite);
    e2e::PrepareClientProcess();
    Halvex::RegisterHalvexComponents();
    ChatGlobal::ResetForTests();
    const std::uint16_t chatPort = FreePort();
    play::GameMaster::Prepare(folder);
    {
        std::ofstream ini(folder.path() / "server.ini", std::ios::app);
        ini << "chat_key=" << kKey << "\nchat_server=127.0.0.1:" << chatPort << "\n[halvex]\nlisten_address=127.0.0.1\n"
            << "port=" << chatPort << "\nchat_key=" << kKey << "\n";
    }
    for (const char* name : {"Ayla", "Bora"})
        ASSERT_EQ(e2e::CreateAccount(folder, std::string("acc") + name, std::string("pw acc") + name), 0);
    e2e::OutsideTheServers(folder, "UPDATE GLOBAL_SETTINGS SET value='1' WHERE setting='GlobalChatActive'");

    e2e::HalvexChild halvex;
    halvex.Start(HALVEX_BINARY, {"-dataPath", folder.path().string()}, folder.path() / "chat.log");
    ASSERT_TRUE(e2e::PumpUntil([&] { return halvex.Count("listening on port") == 1; })) << halvex.Output();
    e2e::GameProcess riz;
    const uint16_t port = e2e::StartServer(riz, folder, "rizador", 1);
    ASSERT_NE(port, 0) << riz.output();

    // The phones play on the town map; their chat clients live in its scene.
    Scene::LoadSceneNow("rizador");
    Phone a("Ayla", chatPort), b("Bora", chatPort);
    ChatGlobal::ClientLookup() = [&](const std::string& name) -> Halvex::ChatClient* {
        return name == a.name ? a.chat : name == b.name ? b.chat : nullptr;
    };
    a.me = play::Enter(a.conn, "accAyla", "Ayla", port);
    ASSERT_NE(a.me, nullptr) << riz.output();
    b.me = play::Enter(b.conn, "accBora", "Bora", port);
    ASSERT_NE(b.me, nullptr) << riz.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.chat->registered && b.chat->registered; }, 20s))
        << halvex.Output() << riz.output();
    const std::string oldToken = a.chat->token();

    // The changed client's way in works before anything happened: it whispers with that token.
    RawChat cheat(chatPort);
    ASSERT_TRUE(e2e::PumpUntil([&] { return cheat.client->isConnected(); }));
    cheat.Register(oldToken);
    ASSERT_TRUE(e2e::PumpUntil([&] { return cheat.setUps == 1; })) << halvex.Output();
    cheat.Whisper("Bora", "before");
    ASSERT_TRUE(e2e::PumpUntil([&] { return b.whispers.size() == 1; })) << halvex.Output();
    EXPECT_EQ(b.whispers[0], "Ayla:before");

    play::GameMaster gm;
    ASSERT_TRUE(gm.Enter(port)) << riz.output();
    gm.Gm("mute Ayla");
    ASSERT_TRUE(e2e::PumpUntil([&] { return halvex.Count("revocation (muted) applied") == 1; }, 15s))
        << halvex.Output() << riz.output();
    // The old token registers, but as muted: its whispers go nowhere, and no bounce comes back.
    cheat.Register(oldToken);
    ASSERT_TRUE(e2e::PumpUntil([&] { return cheat.setUps == 2; })) << halvex.Output();
    cheat.Whisper("Bora", "muted now");
    e2e::PumpUntil([] { return false; }, 1s);
    EXPECT_EQ(b.whispers.size(), 1u);

    gm.Gm("banAccount accAyla");
    ASSERT_TRUE(e2e::PumpUntil([&] { return halvex.Count("revocation (account) applied") == 1; }, 15s))
        << halvex.Output() << riz.output();
    // A banned account's tokens from before the ban register nowhere.
    cheat.Register(oldToken);
    e2e::PumpUntil([] { return false; }, 1s);
    EXPECT_EQ(cheat.setUps, 2);
    EXPECT_NE(halvex.Output().find("registration refused"), std::string::npos);
    EXPECT_EQ(halvex.Output().find(kKey), std::string::npos);

    gm.Leave();
    a.conn.reset();
    b.conn.reset();
    riz.Signal(SIGTERM);
    EXPECT_EQ(riz.Wait(30s), 0) << riz.output();
    halvex.Kill(SIGTERM);
    ChatGlobal::ResetForTests();
    Database::Reset();
    Engine::ResetForTests();
}

}  // namespace
