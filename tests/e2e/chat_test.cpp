// Chat with real processes: a map server and three library clients, each with its own chat panel.
// On "rizador": local, party, clan and whisper lines, a player the GM muted, the special-character
// refusal and the panel typed into as a person does. On the nation-PvP map: what an enemy's client
// receives of a local line (even a changed client that does not scramble), and what a GM of level 2
// sees.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chat/chat.h"
#include "chat/ui_chat.h"
#include "client/hud/hud_panels.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "foundation/utils.h"
#include "net/remote_calls.h"
#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/sql/test_database.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "server/db/database.h"
#include "tests/e2e/clan_steps.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

// One player at the keyboard: its connection, its local player and its own chat panel.
struct Seat {
    std::unique_ptr<ClientConnection> conn;
    Player* me = nullptr;
    UIChat* panel = nullptr;

    Chat& chat() const { return *Chat::Of(*me); }
    // The lines of the panel's full list.
    std::vector<ChatMessage> Lines() const {
        std::vector<ChatMessage> out;
        if (SceneObject* full = panel->contentFull.Get())
            for (Transform* t : full->transform().children()) out.push_back(t->sceneObject().GetComponent<UIChatEntry>()->message);
        return out;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const ChatMessage& m : Lines()) n += m.message == text;
        return n;
    }
    const ChatMessage* Find(const std::string& text) const {
        static ChatMessage found;
        for (const ChatMessage& m : Lines())
            if (m.message == text) return &(found = m);
        return nullptr;
    }
    // Another player's copy on this client (the same net id on every side).
    Player* Copy(const Seat& other) const {
        NetworkIdentity* id = conn->client().FindSpawned(other.me->netId());
        return id ? id->GetComponent<Player>() : nullptr;
    }
    // A line that names both (a notice such as "Admin has_muted Bora").
    bool Mentions(const std::string& one, const std::string& other) const {
        for (const ChatMessage& m : Lines())
            if (m.message.find(one) != std::string::npos && m.message.find(other) != std::string::npos) return true;
        return false;
    }
    std::string Dump() const {
        std::string out = std::to_string(Lines().size()) + " lines:";
        for (const ChatMessage& m : Lines()) out += " [" + m.sender + "|" + m.message + "]";
        return out;
    }
};

// A chat panel of the seat: an input line and the two lists.
UIChat& MakePanel(const std::string& name) {
    SceneObject& o = SceneObject::Create("ChatPanel" + name);
    auto& ui = o.AddComponent<UIChat>();
    ui.contentFull = Handle<SceneObject>(&SceneObject::Create("Full", &o.transform()));
    ui.content = Handle<SceneObject>(&SceneObject::Create("Compact", &o.transform()));
    SceneObject& input = SceneObject::Create("Input", &o.transform());
    ui.messageInput = Handle<InputField>(&input.AddComponent<InputField>());
    return ui;
}

template <class... A> void Raw(Seat& s, const char* signature, const char* name, const A&... args) {
    s.chat().SendCommand(RemoteCalls::IdFromSignature(signature), name, args...);
}

class ChatRoad : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        e2e::PrepareClientProcess();
        Input::ResetForTests();
        EventSystem::ResetForTests();
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        seats_.clear();
        Database::Reset();
        Engine::ResetForTests();
    }

    // Account, character and world entry.
    Seat& Enter(uint16_t port, const std::string& zone, const std::string& account, const std::string& name,
                uint8_t nation) {
        EXPECT_EQ(e2e::CreateAccount(*folder_, account, "pw " + account), 0);
        auto seat = std::make_unique<Seat>();
        seat->conn = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*seat->conn, zone);
        EXPECT_TRUE(play::EnterLobby(*seat->conn, nation));
        EXPECT_NE(play::MakeCharacter(*seat->conn, name, 0), 0);
        seat->me = play::SelectCharacter(*seat->conn, name, nation);
        EXPECT_NE(seat->me, nullptr) << name;
        if (seat->me) {
            seat->panel = &MakePanel(name);
            seat->chat().chat = seat->panel;
        }
        seats_.push_back(std::move(seat));
        return *seats_.back();
    }

    // The administrator's client, with a chat panel of its own (else its chat would show its
    // lines in the first panel it finds, another seat's).
    bool EnterGm(play::GameMaster& gm, uint16_t port, const std::string& zone) {
        if (!gm.Enter(port, 1, zone)) return false;
        Chat::Of(*gm.player())->chat = &MakePanel("Admin");
        return true;
    }

    bool AllSeeAll() {
        return e2e::PumpUntil(
            [&] {
                for (auto& s : seats_)
                    for (auto& o : seats_)
                        if (!s->Copy(*o)) return false;
                return true;
            },
            20s);
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
    std::vector<std::unique_ptr<Seat>> seats_;
};

TEST_P(ChatRoad, ChannelsOnTheTownMap) {
    play::GameMaster::Prepare(*folder_);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_, "rizador");
    ASSERT_NE(port, 0) << server.output();
    Seat& a = Enter(port, "rizador", "elfa", "Ayla", 1);
    Seat& b = Enter(port, "rizador", "elfb", "Bora", 1);
    Seat& c = Enter(port, "rizador", "orku", "Gork", 2);
    ASSERT_TRUE(a.me && b.me && c.me) << server.output();
    // The GM mutes Bora.
    play::GameMaster gm;
    ASSERT_TRUE(EnterGm(gm, port, "rizador")) << server.output();
    gm.Gm("mute Bora");
    ASSERT_TRUE(e2e::PumpUntil([&] { return b.Mentions("Admin", "Bora"); })) << b.Dump() << "\n" << server.output();
    ASSERT_TRUE(AllSeeAll()) << server.output();
    // The HUD's log screen, as the zone scene ships it (this in-process client registers no HUD
    // components: the log is added to it here).
    SceneObject* log = Scene::FindWithTag("LogScreen");
    ASSERT_NE(log, nullptr);
    LogManager& logScreen = log->GetComponent<LogManager>() ? *log->GetComponent<LogManager>() : log->AddComponent<LogManager>();

    // Local: every observer, the speaker marked as the sender.
    a.chat().SimdikiKanal = 0;
    EXPECT_EQ(a.chat().OnSubmit("hello all"), "");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.Find("hello all") && b.Find("hello all") && c.Find("hello all"); }))
        << a.Dump() << "\n" << b.Dump() << "\n" << c.Dump() << "\n" << server.output();
    EXPECT_EQ(a.Find("hello all")->identifier, a.chat().local.identifierOut);
    EXPECT_EQ(b.Find("hello all")->identifier, b.chat().local.identifierIn);
    EXPECT_EQ(c.Find("hello all")->sender, "Ayla");
    EXPECT_EQ(c.Find("hello all")->replyPrefix, "@ Ayla ");

    // A muted player's local line goes nowhere.
    b.chat().OnSubmit("muted words");

    // Party: Ayla invites Bora, who accepts; the line reaches the members, muted or not.
    a.me->SendCommand(play::PlayerCall("CmdPartyInvite"), "CmdPartyInvite", std::string("Bora"));
    e2e::PumpUntil([] { return false; }, 500ms);
    b.me->SendCommand(play::PlayerCall("CmdPartyInviteAccept"), "CmdPartyInviteAccept");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.me->InParty() && b.me->InParty(); })) << server.output();
    EXPECT_EQ(a.chat().OnSubmit("/p party time"), "/p ");
    EXPECT_EQ(b.chat().OnSubmit("/p from the muted"), "/p ");
    ASSERT_TRUE(e2e::PumpUntil([&] { return b.Find("party time") && a.Find("from the muted"); })) << server.output();
    EXPECT_TRUE(a.Find("party time"));
    EXPECT_EQ(b.Find("party time")->color, b.chat().party.color);

    // Clan on this server (the chat server is off): the clan, not the others. Ayla founds it at
    // the clan manager with gold the GM gives, Bora joins it.
    ASSERT_NO_FATAL_FAILURE(play::FoundClan(gm, *a.conn, *a.me, "Wolves", server));
    ASSERT_NO_FATAL_FAILURE(play::JoinClan(*a.conn, *a.me, *b.me, server));
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.me->guild.members && b.me->guild.members; })) << server.output();
    a.chat().SimdikiKanal = 3;
    a.chat().OnSubmit("clan words");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.Find("clan words") && b.Find("clan words"); })) << server.output();

    // A whisper sent raw: the receiver and an echo to the sender.
    Raw(a, "void Chat::CmdMsgWhisper(std::string,std::string)", "CmdMsgWhisper", std::string("Gork"), std::string("psst"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return c.Find("psst") && a.Find("psst"); })) << server.output();
    EXPECT_EQ(c.Find("psst")->identifier, "(FROM)");
    EXPECT_EQ(c.Find("psst")->sender, "Ayla");
    EXPECT_EQ(a.Find("psst")->identifier, "(TO)");
    EXPECT_EQ(a.Find("psst")->sender, "Gork");

    // "#" sent raw past the client's own test: refused with the red log line, delivered to none.
    Raw(a, "void Chat::CmdMsgLocal(std::string,bool)", "CmdMsgLocal", std::string("a#b"), false);
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return !logScreen.fullLines.empty() && logScreen.fullLines.back().find("(#,<,>)") != std::string::npos;
    })) << server.output();
    EXPECT_EQ(logScreen.fullLines.back().rfind("<color=#ff0000>", 0), 0u);

    // The panel as Ayla types into it: Enter sends once.
    Utils::ClientLocalPlayerHook() = [&a] { return a.me; };
    a.chat().SimdikiKanal = 0;
    e2e::PumpUntil([] { return false; }, 600ms);  // the panel's start delay
    InputField& input = *a.panel->messageInput.Get();
    EventSystem::SetSelectedGameObject(&input.sceneObject());
    input.ActivateInputField();
    Input::TypeText("typed by hand");
    e2e::PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(input.text(), "typed by hand");
    Input::PressKey("Return");
    e2e::PumpUntil([] { return false; }, 100ms);
    Input::ReleaseKey("Return");
    EXPECT_EQ(input.text(), "");
    ASSERT_TRUE(e2e::PumpUntil([&] { return c.Find("typed by hand"); })) << server.output();
    e2e::PumpUntil([] { return false; }, 500ms);

    // What must not have arrived.
    for (Seat* s : {&a, &b, &c}) {
        EXPECT_EQ(s->Count("muted words"), 0) << s->me->entityName();
        EXPECT_EQ(s->Count("a#b"), 0);
        EXPECT_EQ(s->Count("typed by hand"), 1);
    }
    EXPECT_EQ(c.Count("party time"), 0);
    EXPECT_EQ(c.Count("clan words"), 0);
    EXPECT_EQ(b.Count("psst"), 0);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), 0) << server.output();
}

TEST_P(ChatRoad, LocalLinesUnderTheNationRule) {
    play::GameMaster::Prepare(*folder_);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_, "pvptest");
    ASSERT_NE(port, 0) << server.output();
    Seat& a = Enter(port, "pvptest", "elfa", "Ayla", 1);
    Seat& c = Enter(port, "pvptest", "orku", "Gork", 2);
    Seat& g = Enter(port, "pvptest", "orkgm", "Gmork", 2);
    ASSERT_TRUE(a.me && c.me && g.me) << server.output();
    ASSERT_TRUE(AllSeeAll()) << server.output();
    ASSERT_EQ(c.Copy(a)->scripts->pvpType(), PVPTYPE::NATION);
    // The administrator makes Gmork a game master of level 2.
    play::GameMaster gm;
    ASSERT_TRUE(EnterGm(gm, port, "pvptest")) << server.output();
    ASSERT_TRUE(gm.Grant(*g.me)) << server.output();

    // Gork's client is changed so that it never scrambles: what it shows is what came on the wire.
    c.Copy(a)->scripts->PvpType = PVPTYPE::NOPVP;
    const std::size_t before = c.Lines().size();
    a.chat().OnSubmit("attack at dawn");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.Find("attack at dawn") && g.Find("attack at dawn") && c.Lines().size() > before; }))
        << server.output();
    const std::string received = c.Lines().back().message;
    EXPECT_EQ(received.size(), 15u);
    EXPECT_EQ(received.find_first_not_of(Chat::RandomAlphabet()), std::string::npos) << received;
    EXPECT_EQ(c.Count("attack at dawn"), 0);

    // A GM of level 2 talks in plain text to everyone, in the GM colour.
    EXPECT_EQ(g.me->GM.Get(), 2);
    g.chat().OnSubmit("behave");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a.Find("behave") && c.Find("behave"); })) << server.output();
    EXPECT_EQ(a.Find("behave")->color, a.chat().GMTalks.color);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), 0) << server.output();
}

E2E_ROAD_ON_SQLITE(ChatRoad);

}  // namespace
