// The chat server between two map servers: a real `halvex`, "rizador" and "cz" on one database,
// the web API double that names the chat server, and three players whose chat-server clients
// register with the tokens their map servers sign. The clan was founded on "rizador" in an earlier
// session, before the operator turned the chat server on. Clan lines and whispers cross servers (a
// whisper reaches its receiver once, also on one map server: the chat server carries it); a paid
// global line reaches every player, a king line one nation; a forged registration and an
// unpermitted line go nowhere; lines flow again after `kill -9` of the chat server.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chat/chat.h"
#include "chat/chat_global.h"
#include "chat/halvex/chat_client.h"
#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_components.h"
#include "chat/halvex/halvex_messages.h"
#include "chat/halvex/halvex_modules.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/halvex_transport.h"
#include "chat/ui_chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "net/tcp_transport.h"
#include "platform/engine/engine.h"
#include "platform/http/test_server.h"
#include "platform/prefs/prefs.h"
#include "platform/sql/test_database.h"
#include "platform/ui/graphics.h"
#include "server/db/database.h"
#include "social/pm_manager.h"
#include "social/web_identity.h"
#include "tests/e2e/clan_steps.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/halvex_process.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr const char* kKey = "maps-e2e-chat-key";

struct Seat {
    std::string name;
    std::unique_ptr<ClientConnection> conn;
    Player* me = nullptr;
    UIChat* panel = nullptr;
    Halvex::ChatClient* chatClient = nullptr;
    std::vector<std::pair<std::string, std::string>> whispers;  // sender, translated text

    Chat& chat() const { return *Chat::Of(*me); }
    int Count(const std::string& text) const {
        int n = 0;
        if (SceneObject* full = panel->contentFull.Get())
            for (Transform* t : full->transform().children())
                n += t->sceneObject().GetComponent<UIChatEntry>()->message.message == text;
        return n;
    }
    // Whispers that reached this phone's own chat-server client, whatever else the process holds.
    int Arrivals(const std::string& from, const std::string& text) const {
        return static_cast<int>(std::count(whispers.begin(), whispers.end(), std::pair{from, text}));
    }
    bool Whispered(const std::string& from, const std::string& text) const { return Arrivals(from, text) > 0; }
};

UIChat& MakePanel(const std::string& name) {
    SceneObject& o = SceneObject::Create("ChatPanel" + name);
    auto& ui = o.AddComponent<UIChat>();
    ui.contentFull = Handle<SceneObject>(&SceneObject::Create("Full", &o.transform()));
    ui.content = Handle<SceneObject>(&SceneObject::Create("Compact", &o.transform()));
    SceneObject& input = SceneObject::Create("Input", &o.transform());
    ui.messageInput = Handle<InputField>(&input.AddComponent<InputField>());
    return ui;
}

// The chat-server client of one more phone in this process, made as the loader makes it (but not
// the process's one client, which would remove a second).
Halvex::ChatClient& MakeChatClient(const std::string& name, std::uint16_t port) {
    SceneObject& o = SceneObject::Create("ChatClient" + name);
    o.AddComponent<Halvex::HalvexTransport>().port = port;
    o.AddComponent<Halvex::HalvexClient>(nlohmann::json{{"DontDestroy", false}}).networkAddress = "127.0.0.1";
    // Its own module only, not the other phones' ones in the scene.
    o.AddComponent<Halvex::ModuleManager>(nlohmann::json{{"SearchChildrenForModule", true}});
    return o.AddComponent<Halvex::ChatClient>();
}

// The whisper windows of the process: where the map server's own whisper call ends. Its
// windows are made by partner name, so they show whether that call came at all.
PMManager& MakeWhisperWindows() {
    SceneObject& o = Scene::CreateFromJson(
        {{"name", "PMs"},
         {"tag", "PMManager"},
         {"components", {{{"type", "PMManager"}, {"parent", "Windows"}, {"pmSlot", "Slot"}}}},
         {"children",
          {{{"name", "Windows"}}, {{"name", "Slot"}, {"active", false}, {"components", {{{"type", "PM"}}}}}}}});
    return *o.GetComponent<PMManager>();
}

std::uint16_t FreePort() {
    TcpServerTransport probe;
    std::uint16_t port = probe.Listen(0, "127.0.0.1");
    probe.Stop();
    return port;
}

class HalvexMaps : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        e2e::PrepareClientProcess();
        Halvex::RegisterHalvexComponents();
        ChatGlobal::ResetForTests();
        ChatGlobal::ClientLookup() = [this](const std::string& name) -> Halvex::ChatClient* {
            for (auto& s : seats_)
                if (s->name == name) return s->chatClient;
            return nullptr;
        };
    }
    void TearDown() override {
        WebApi::Current() = {};
        Utils::ClientLocalPlayerHook() = nullptr;
        ChatGlobal::ResetForTests();
        seats_.clear();
        Database::Reset();
        Engine::ResetForTests();
    }

    // A phone: its chat-server client joined to its chat panel and whisper list. Every phone is
    // made before any enters the world, so no token waits for a client.
    Seat& Phone(const std::string& name, Halvex::ChatClient& chatClient) {
        auto seat = std::make_unique<Seat>();
        seat->name = name;
        seat->chatClient = &chatClient;
        Seat* raw = seat.get();
        ChatGlobal::BindClient(chatClient, [raw] { return raw->me; });
        chatClient.hooks.OnPM = [raw](const std::string& sender, const std::string& text) {
            raw->whispers.emplace_back(sender, Dil::GetParcali(text));
        };
        seats_.push_back(std::move(seat));
        return *seats_.back();
    }

    // The player's account, made by the operator.
    void Account(const std::string& name) { ASSERT_EQ(e2e::CreateAccount(*folder_, "acc" + name, "pw " + name), 0); }
    std::unique_ptr<ClientConnection> Connect(const std::string& name, uint16_t port) {
        return play::Connect("acc" + name, "pw " + name, port);
    }

    // Character and world entry.
    void Enter(Seat& seat, uint16_t port, const std::string& zone, uint8_t nation) {
        seat.conn = Connect(seat.name, port);
        // One process holds one scene: a player on the other map sees none of its placed objects.
        if (Scene::activeSceneName() == zone) play::LoadMapScene(*seat.conn, zone);
        EXPECT_TRUE(play::EnterLobby(*seat.conn, nation));
        EXPECT_NE(play::MakeCharacter(*seat.conn, seat.name, 0), 0);
        seat.me = play::SelectCharacter(*seat.conn, seat.name, nation);
        ASSERT_NE(seat.me, nullptr) << seat.name;
        seat.panel = &MakePanel(seat.name);
        seat.chat().chat = seat.panel;
    }

    void StartHalvex(const char* log) {
        halvex_.Start(HALVEX_BINARY, {"-dataPath", folder_->path().string()}, folder_->path() / log);
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
    std::vector<std::unique_ptr<Seat>> seats_;
    e2e::HalvexChild halvex_;
};

TEST_P(HalvexMaps, LinesCrossMapServersThroughTheChatServer) {
    const std::uint16_t chatPort = FreePort();
    play::GameMaster::Prepare(*folder_);
    {
        std::ofstream ini(folder_->path() / "server.ini", std::ios::app);
        ini << "chat_key=" << kKey << "\n[halvex]\nlisten_address=127.0.0.1\nport=" << chatPort << "\nchat_key=" << kKey
            << "\n";
    }
    for (const char* name : {"Ayla", "Gork", "Bora"}) ASSERT_NO_FATAL_FAILURE(Account(name));
    // The earlier session: Ayla founds the clan at the clan manager with gold the GM gives and
    // takes Bora in; the GM gives her the gold of a paid global line.
    {
        e2e::GameProcess riz;
        const uint16_t port = e2e::StartServer(riz, *folder_, "rizador", 1);
        ASSERT_NE(port, 0) << riz.output();
        play::GameMaster gm;
        ASSERT_TRUE(gm.Enter(port)) << riz.output();
        auto ca = Connect("Ayla", port), cb = Connect("Bora", port);
        play::LoadMapScene(*ca, "rizador");
        Player* a = play::EnterWorld(*ca, "Ayla", 0, 1);
        Player* b = play::EnterWorld(*cb, "Bora", 0, 1);
        ASSERT_TRUE(a && b) << riz.output();
        ASSERT_NO_FATAL_FAILURE(play::FoundClan(gm, *ca, *a, "Wolves", riz));
        ASSERT_NO_FATAL_FAILURE(play::JoinClan(*ca, *a, *b, riz));
        gm.Gm("givemoney Ayla 200000");
        ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a) >= 200000; })) << riz.output();
        ca.reset();
        cb.reset();
        gm.Leave();
        ASSERT_TRUE(play::LoggedOut(*folder_)) << riz.output();
        riz.Signal(SIGTERM);
        ASSERT_EQ(riz.Wait(30s), 0) << riz.output();
    }
    e2e::PrepareClientProcess();
    // The operator turns lines through the chat server on while no map server runs: the settings
    // table is the operator's to edit by hand, as the installation notes say (the starting rows
    // keep it off: a map server without a chat key would not start). No king here: a name the
    // king settings hold is taken for new characters, and the map servers read their king at
    // start; the king's line is covered with the chat server's own tests.
    e2e::OutsideTheServers(*folder_, "UPDATE GLOBAL_SETTINGS SET value='1' WHERE setting='GlobalChatActive'");

    StartHalvex("chat.log");
    ASSERT_TRUE(e2e::PumpUntil([&] { return halvex_.Count("listening on port") == 1; })) << halvex_.Output();
    e2e::GameProcess riz, cz;
    const auto rizStarted = std::chrono::steady_clock::now();
    uint16_t rizPort = e2e::StartServer(riz, *folder_, "rizador", 1);
    ASSERT_NE(rizPort, 0) << riz.output();
    uint16_t czPort = e2e::StartServer(cz, *folder_, "cz", 0);
    ASSERT_NE(czPort, 0) << cz.output();

    // The first phone finds the chat server through the web API, as the loader of its first scene does
    // (the phones play on the town map; the chat clients live in its scene).
    Scene::LoadSceneNow("rizador");
    testhttp::TestHttpServer web;
    web.Reply("POST", "/getChatServer.php", 200, "\xEF\xBB\xBF" "127.0.0.1");
    WebApi::Current() = {web.Host(), web.CaFile(), false};
    Prefs::SetString("channelName", "Rizador 1");
    SceneObject& loaderObject = SceneObject::Create("Loader");
    loaderObject.AddComponent<ChatClientLoader>(nlohmann::json{{"chatPort", chatPort}, {"delay", 0}});
    ASSERT_TRUE(e2e::PumpUntil([] { return Halvex::ChatClient::instance != nullptr; }));
    ASSERT_EQ(web.Requests().size(), 1u);
    EXPECT_EQ(web.Requests()[0].Field("server"), "R");

    Seat& a = Phone("Ayla", *Halvex::ChatClient::instance);
    Seat& c = Phone("Gork", MakeChatClient("Gork", chatPort));
    Seat& b = Phone("Bora", MakeChatClient("Bora", chatPort));
    Enter(a, rizPort, "rizador", 1);
    Enter(c, rizPort, "rizador", 2);
    Enter(b, czPort, "cz", 1);
    ASSERT_TRUE(a.me && b.me && c.me) << riz.output() << cz.output();
    auto allRegistered = [&] {
        for (auto& s : seats_)
            if (!s->chatClient->registered) return false;
        return true;
    };
    auto registration = [&] {
        std::string out;
        for (auto& s : seats_)
            out += s->name + (s->chatClient->client && s->chatClient->client->isConnected() ? " connected" : " not connected") +
                   (s->chatClient->registered ? ", registered\n" : ", not registered\n");
        return out;
    };
    ASSERT_TRUE(e2e::PumpUntil(allRegistered, 20s)) << registration() << halvex_.Output() << riz.output() << cz.output();
    // The map servers tell their players that clan lines go through the chat server.
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.me->scripts->isNewGlobalChatActive && b.me->scripts->isNewGlobalChatActive; }));

    // A raw connection with a token of another key, and one sending a global line without a permit.
    Halvex::ChatClient& forger = MakeChatClient("Forger", chatPort);
    forger.SetEt(Halvex::MakeChatToken("another-key", {"Bora", "Wolves", 1, 4102444800}));

    // A clan line from rizador reaches the clan member on cz, not the other nation's player.
    a.chat().SimdikiKanal = 3;
    a.chat().OnSubmit("wolves gather");
    ASSERT_TRUE(e2e::PumpUntil([&] { return b.Count("wolves gather") == 1; })) << halvex_.Output();

    // Whispers: cz to rizador; on one map server; to a player nobody knows (the bounce,
    // translated); to a blocker. Each reaches its receiver once, through the chat server only:
    // the map server's own whisper call would end in the process's whisper windows.
    PMManager& windows = MakeWhisperWindows();
    Utils::ClientLocalPlayerHook() = [&b] { return b.me; };
    PlayerCalls::SendCommand(*b.me, PlayerComp::Player, "CmdSendWhisper", std::string("over the border"),
                             std::string("Bora"), std::string("Ayla"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.Whispered("Bora", "over the border"); })) << halvex_.Output();
    Utils::ClientLocalPlayerHook() = [&a] { return a.me; };
    PlayerCalls::SendCommand(*a.me, PlayerComp::Player, "CmdSendWhisper", std::string("same map"), std::string("Ayla"),
                             std::string("Gork"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return c.Whispered("Ayla", "same map"); })) << halvex_.Output();
    e2e::PumpUntil([] { return false; }, 500ms);  // room for a second copy
    EXPECT_EQ(a.Arrivals("Bora", "over the border"), 1);
    EXPECT_EQ(c.Arrivals("Ayla", "same map"), 1);
    EXPECT_EQ(a.whispers.size() + b.whispers.size() + c.whispers.size(), 2u);
    EXPECT_TRUE(windows.PMs.empty()) << "the map server delivered a whisper itself";
    PlayerCalls::SendCommand(*a.me, PlayerComp::Player, "CmdSendWhisper", std::string("hello?"), std::string("Ayla"),
                             std::string("Nobody"));
    const std::string offline = Dil::GetParcali("Nobody is_offline");
    ASSERT_NE(offline, "Nobody ");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.Whispered("Nobody", offline); })) << halvex_.Output();
    ChatGlobal::ChangeWhisperAllow(*b.me, false);
    e2e::PumpUntil([] { return false; }, 300ms);
    PlayerCalls::SendCommand(*a.me, PlayerComp::Player, "CmdSendWhisper", std::string("psst"), std::string("Ayla"),
                             std::string("Bora"));
    const std::string blocked = Dil::GetParcali("Bora is_blocked_whisper");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.Whispered("Bora", blocked); })) << halvex_.Output();
    e2e::PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(a.Arrivals("Nobody", offline), 1);
    EXPECT_EQ(a.Arrivals("Bora", blocked), 1);
    EXPECT_FALSE(b.Whispered("Ayla", "psst"));
    EXPECT_TRUE(windows.PMs.empty());

    // The paid global line: 50,000 gold on rizador, then every player on both servers hears it.
    std::this_thread::sleep_until(rizStarted + 11s);  // the gap counts from the server's start
    Utils::ClientLocalPlayerHook() = [&a] { return a.me; };
    const int64_t gold = play::Gold(*a.me);
    a.chat().SimdikiKanal = 4;
    a.chat().OnSubmit("hear ye");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.Count("hear ye") + b.Count("hear ye") + c.Count("hear ye") == 3; }))
        << halvex_.Output() << riz.output();
    EXPECT_EQ(play::Gold(*a.me), gold - 50000);
    // A king line from a player who is no king gets no permit and reaches nobody.
    a.chatClient->SendGlobalKingMessage("Ayla", "taxes are down", 2);
    e2e::PumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(b.Count("taxes are down") + c.Count("taxes are down"), 0);
    // The forger never registered; its unpermitted line reached no one.
    EXPECT_FALSE(forger.registered);
    Halvex::GlobalMessage free;
    free.characterName = "Forger";
    free.message = "free lunch";
    forger.client->Send(free);
    a.chatClient->SendGlobalMessage("Ayla", "no permit left");  // the permit was used once
    e2e::PumpUntil([] { return false; }, 500ms);
    for (Seat* s : {&a, &b, &c}) {
        EXPECT_EQ(s->Count("free lunch"), 0);
        EXPECT_EQ(s->Count("no permit left"), 0);
        EXPECT_EQ(s->Count("hear ye"), 1);
    }

    // kill -9 of the chat server: every phone registers again at once, the block is sent again.
    halvex_.Kill(SIGKILL);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !a.chatClient->registered; }));
    StartHalvex("chat2.log");
    ASSERT_TRUE(e2e::PumpUntil(allRegistered, 20s)) << halvex_.Output();
    a.chat().SimdikiKanal = 3;
    a.chat().OnSubmit("still here");
    ASSERT_TRUE(e2e::PumpUntil([&] { return b.Count("still here") == 1; })) << halvex_.Output();
    a.whispers.clear();
    PlayerCalls::SendCommand(*a.me, PlayerComp::Player, "CmdSendWhisper", std::string("again"), std::string("Ayla"),
                             std::string("Bora"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.Whispered("Bora", blocked); })) << halvex_.Output();
    EXPECT_EQ(riz.output().find(kKey), std::string::npos);
    EXPECT_EQ(cz.output().find(kKey), std::string::npos);
    EXPECT_EQ(halvex_.Output().find(kKey), std::string::npos);

    riz.Signal(SIGTERM);
    cz.Signal(SIGTERM);
    EXPECT_EQ(riz.Wait(30s), 0) << riz.output();
    EXPECT_EQ(cz.Wait(30s), 0) << cz.output();
    halvex_.Kill(SIGTERM);
}

E2E_ROAD_ON_SQLITE(HalvexMaps);

}  // namespace
