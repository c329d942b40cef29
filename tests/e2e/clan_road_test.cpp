// Clans with real map servers. On "rizador" a master founds a clan at the clan manager for 100
// gold, invites a player who accepts in the invitation box, runs the clan from the clan panel
// (promote, notice, kick), both keep it over a server restart, a member leaves and the master
// dissolves it; the master buys a cape in the cape shop against a web double that counts a
// write only against the server's grant. On one PostgreSQL database a member on "cz" sees the
// notice and an offline kick made on "rizador", and a rename made there.
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/http/test_server.h"
#include "platform/input/input.h"
#include "platform/sql/test_database.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "social/cape_manager.h"
#include "social/clan_manager.h"
#include "social/clan_panels.h"
#include "social/clan_symbol.h"
#include "foundation/dil.h"
#include "platform/engine/application.h"
#include "platform/services/services.h"
#include "social/player_social.h"
#include "social/web_identity.h"
#include "tests/e2e/clan_steps.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/play_client.h"
#include "world/travel/travel.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using Names = std::vector<std::string>;

// Written to server.ini by WriteIni and used again by WebDouble to check each identity. Both ends
// need the same value; with two different ones every cape and symbol write would get a 403.
constexpr const char* kWebKey = "clan e2e web key";
constexpr const char* kServerSecret = "clan e2e server secret";

void Send(Player& me, const char* name, const auto&... args) { play::SendPlayerCall(me, name, args...); }

// The predicate is false for its first n evaluations: with n = 2 it sees 0, 1 and 2 and ends the
// pump on the third.
void Frames(int n) {
    int i = 0;
    e2e::PumpUntil([&] { return i++ >= n; });
}
// Runs to the deadline because the predicate never holds, and keeps the clients pumped meanwhile,
// which a plain sleep would not. It suits checks that something did not happen.
void Wait(std::chrono::milliseconds d) { e2e::PumpUntil([] { return false; }, d); }

// A tap on the middle of the object, as a finger would.
void Tap(SceneObject& target) {
    // The frames below may destroy the target, since member rows get replaced, so it is looked up
    // again through the handle instead of through the reference.
    Handle<SceneObject> h(target);
    Frames(2);
    SceneObject* o = h.Get();
    ASSERT_NE(o, nullptr);
    // Read after the frames above, so that a layout change made in them is counted in the
    // position.
    Input::SetMousePosition(o->GetComponent<RectTransform>()->screenPosition());
    // Press and release get a frame each, so the input code sees two separate changes. The frame
    // after the release lets the click take effect before the caller looks at the result.
    Input::PressMouseButton(0);
    Frames(1);
    Input::ReleaseMouseButton(0);
    Frames(1);
}

nlohmann::json Rect(float x, float y, float w, float h) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {x, y}}, {"sizeDelta", {w, h}}};
}
nlohmann::json ButtonAt(const char* name, float x, float y) {
    return {{"name", name}, {"components", {Rect(x, y, 60, 30), {{"type", "Image"}}, {{"type", "Button"}}}}};
}
// raycastTarget is off so that a label does not catch a tap meant for a button.
nlohmann::json TextAt(const char* name, float x, float y) {
    return {{"name", name}, {"components", {Rect(x, y, 60, 20), {{"type", "Text"}, {"raycastTarget", false}}}}};
}

// The clan panel, the invitation box and the cape shop on one canvas, and the clan cache.
struct ClanUi {
    // The scene owns these objects; MakeClanUi only looks them up. They are gone after
    // Engine::ResetForTests, so the test must not use them past the server restart.
    UIGuild* guild = nullptr;
    UIGuildInvite* invite = nullptr;
    CapeManager* capes = nullptr;
    ClanManager* looks = nullptr;
    SceneObject* canvas = nullptr;
    // The path starts below the canvas, as in "Invite/box/yes". Neither the lookup here nor the
    // component lookups below check for null, so the path and the component must exist in
    // MakeClanUi.
    SceneObject& Child(const std::string& path) { return canvas->transform().Find(path)->sceneObject(); }
    UIText& Text(const std::string& path) { return *Child(path).GetComponent<UIText>(); }
    Button& ButtonOf(const std::string& path) { return *Child(path).GetComponent<Button>(); }
};

// Builds the clan cache, the row template and then the canvas with its four panels. Component
// fields such as "box/yes" are paths to the children declared beside them, and the tests use the
// same names below the canvas, so renaming a child means changing all three places.
ClanUi MakeClanUi() {
    Scene::CreateFromJson({{"name", "Looks"}, {"tag", "ClanManager"},
                           {"components", {{{"type", "ClanManager"}, {"pelerinTextures", {"cape_elf_0", "cape_elf_1"}},
                                            {"pelerinTexturesOrc", {"cape_orc_0", "cape_orc_1"}}}}}});
    // The row template stays off the canvas; its copies go into the member list.
    Scene::CreateFromJson(
        {{"name", "GuildRow"},
         {"components", {Rect(0, 0, 400, 30), {{"type", "UIGuildMemberSlot"}}}},
         {"children",
          {{{"name", "onlineStatusImage"}, {"components", {Rect(-190, 0, 10, 10), {{"type", "Image"}, {"raycastTarget", false}}}}},
           TextAt("nameText", -150, 0), TextAt("levelText", -90, 0), TextAt("rankText", -30, 0), TextAt("classText", 30, 0),
           TextAt("zone", 90, 0), TextAt("channel", 130, 0), ButtonAt("selectPlayer", 175, 0)}}});
    // The bottom buttons are 60 wide and 70 apart (-150, -80, -10, 60), which leaves a gap of 10,
    // so a tap on the middle of one cannot land on its neighbour. The symbol and nation images are
    // no raycast targets for the same reason.
    nlohmann::json guildPanel = {
        {"name", "Guild"},
        {"components",
         {Rect(-200, 0, 420, 560),
          {{"type", "UIGuild"},       {"panel", "Guild"},
           {"nameText", "name"},      {"masterText", "master"},
           {"currentCapacityText", "count"}, {"maximumCapacityText", "capacity"},
           {"gradeText", "grade"},    {"lastUpdate", "last"},
           {"noticeInput", "notice"}, {"noticeEditButton", "edit"},
           {"noticeSetButton", "set"}, {"slotPrefab", "GuildRow"},
           {"memberContent", "members"}, {"leaveButton", "leave"},
           {"assistButton", "assist"}, {"kickButton", "kick"},
           {"leaderButton", "leader"}, {"clanSymbol", "symbol"},
           {"nationImage", "nation"}}}},
        {"children",
         {TextAt("name", -150, 260), TextAt("master", -80, 260), TextAt("count", -10, 260), TextAt("capacity", 60, 260),
          TextAt("grade", 130, 260), TextAt("last", 130, 230),
          {{"name", "notice"}, {"components", {Rect(-100, 200, 200, 30), {{"type", "Image"}}, {{"type", "InputField"}}}}},
          ButtonAt("edit", 50, 200), ButtonAt("set", 120, 200),
          {{"name", "members"}, {"components", {Rect(0, 0, 400, 300), {{"type", "VerticalLayoutGroup"}}}}},
          ButtonAt("leave", -150, -240), ButtonAt("assist", -80, -240), ButtonAt("kick", -10, -240),
          ButtonAt("leader", 60, -240),
          {{"name", "symbol"}, {"components", {Rect(170, 200, 40, 40), {{"type", "Image"}, {"raycastTarget", false}}}}},
          {{"name", "nation"}, {"components", {Rect(170, 150, 40, 40), {{"type", "Image"}, {"raycastTarget", false}}}}}}}};
    // The component sits on the outer object, which stays active, and the box inside starts
    // hidden. Were the component on the box itself, it would be inactive along with it when an
    // invitation has to open it.
    nlohmann::json invite = {
        {"name", "Invite"},
        {"components",
         {Rect(250, 200, 200, 100),
          {{"type", "UIGuildInvite"}, {"panel", "box"}, {"nameText", "box/from"}, {"acceptButton", "box/yes"},
           {"declineButton", "box/no"}}}},
        {"children",
         {{{"name", "box"},
           {"active", false},
           {"components", {Rect(0, 0, 200, 100)}},
           {"children", {TextAt("from", 0, 30), ButtonAt("yes", -50, -20), ButtonAt("no", 50, -20)}}}}}};
    // The loading screen starts hidden. Its text is where the test reads the outcome of a
    // purchase, under "Capes/loading/text".
    nlohmann::json capes = {
        {"name", "Capes"},
        {"components",
         {Rect(250, -150, 260, 260),
          {{"type", "CapeManager"}, {"capeNoah", "price"}, {"LoadingScreen", "loading"}, {"LoadingScreenText", "loading/text"},
           {"LoadingScreenButton", "loading/close"}, {"Pelerin", "preview"}, {"pelerinCamera", "camera"},
           {"leftButton", "left"}, {"rightButton", "right"}, {"buyButton", "buy"}}}},
        {"children",
         {TextAt("price", 0, 100), ButtonAt("left", -90, 0), ButtonAt("right", 90, 0), ButtonAt("buy", 0, -100),
          {{"name", "preview"}, {"components", {{{"type", "Renderer"}}}}}, {{"name", "camera"}},
          {{"name", "loading"},
           {"active", false},
           {"components", {Rect(0, 50, 100, 40)}},
           {"children", {TextAt("text", 0, 0), ButtonAt("close", 0, -30)}}}}}};
    // Smaller than what ButtonAt makes and without an Image: it is there to fill
    // LoadingScreenButton, and the test does not tap it.
    nlohmann::json closeSymbol = {{"name", "close"}, {"components", {Rect(0, 0, 1, 1), {{"type", "Button"}}}}};
    nlohmann::json symbolLoading = {{"name", "loading"},
                                    {"active", false},
                                    {"components", {Rect(0, 30, 100, 20)}},
                                    {"children", {TextAt("text", 0, 0), closeSymbol}}};
    nlohmann::json symbolPreview = {{"name", "preview"},
                                    {"components", {Rect(0, 0, 20, 20), {{"type", "Image"}, {"raycastTarget", false}}}}};
    nlohmann::json symbol = {
        {"name", "Symbol"},
        {"components",
         {Rect(250, 60, 200, 80),
          {{"type", "ClanSymbol"}, {"clanSybmol", "preview"}, {"LoadingScreen", "loading"}, {"LoadingScreenText", "loading/text"},
           {"LoadingScreenButton", "loading/close"}, {"chooseButton", "choose"}, {"uploadButton", "upload"},
           {"afterSelect", "#ffffffff"}}}},
        {"children", {ButtonAt("choose", -60, 0), ButtonAt("upload", 60, 0), symbolPreview, symbolLoading}}};
    SceneObject& canvas = Scene::CreateFromJson({{"name", "ClanCanvas"},
                                                 {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}},
                                                 {"children", {guildPanel, invite, capes, symbol}}});
    ClanUi ui;
    ui.canvas = &canvas;
    ui.guild = canvas.transform().Find("Guild")->sceneObject().GetComponent<UIGuild>();
    ui.invite = canvas.transform().Find("Invite")->sceneObject().GetComponent<UIGuildInvite>();
    ui.capes = canvas.transform().Find("Capes")->sceneObject().GetComponent<CapeManager>();
    ui.looks = ClanManager::Find();
    return ui;
}

// Returns the live rows in child order, so index 0 is the first member listed. Replaced rows can
// still hang under the list after their destruction was requested; counting them would break the
// checks on the number of rows. Fetch the rows anew after pumping, as the pointers may be stale by
// then.
std::vector<UIGuildMemberSlot*> Rows(ClanUi& ui) {
    std::vector<UIGuildMemberSlot*> out;
    for (Transform* t : ui.Child("Guild/members").transform().children())
        if (auto* s = t->sceneObject().GetComponent<UIGuildMemberSlot>(); s && !t->sceneObject().IsDestroyRequested())
            out.push_back(s);
    return out;
}
std::string RowText(UIGuildMemberSlot& s, const char* part) { return s.Text(part)->text(); }

// Gives an empty list when the player has no member list. The order is kept, so a comparison with
// {"Alfa", "Bravo"} also checks who comes first.
Names MemberNames(const Player& p) {
    Names n;
    if (p.guild.members)
        for (const GuildMember& m : *p.guild.members) n.push_back(m.name);
    return n;
}
// Returns -1 when there is no list or the name is not in it, so a missing member is not taken for
// one with a rank.
int32_t RankOf(const Player& p, const std::string& name) {
    if (p.guild.members)
        for (const GuildMember& m : *p.guild.members)
            if (m.name == name) return static_cast<int32_t>(m.rank);
    return -1;
}

// The web API as a double, serving only the paths the web API has: grades, member rows, the
// map server's grade check and the client's cape and symbol writes, each carrying its signed
// web identity.
struct WebDouble {
    testhttp::TestHttpServer web;
    // Guards the counters and texts below, which the request handlers write while the test reads
    // them. It is not recursive: code that holds it, as the test does to read lastCape, must not
    // call Writes, Refused, Symbols or Members.
    std::mutex m;
    // refusedWrites counts refusals of both capes and symbols; the other two count accepted
    // writes.
    int capeWrites = 0, refusedWrites = 0, symbols = 0;
    std::string lastCape;  // clan + "/" + texture
    // The uploaded file's raw bytes, which the test decodes as a PNG to check its size.
    std::string symbolFile;
    // The body of the member rows reply, empty until Members sets it.
    std::string members;

    WebDouble() {
        // The reply starts with a UTF-8 byte order mark. The literal is split because a hex escape
        // takes in every hex digit that follows: "\xBF7" would be read as one escape that does not
        // fit a char.
        web.Reply("POST", "/getClanGrade.php", 200, "\xEF\xBB\xBF" "7");
        web.Reply("POST", "/clanGet.php", 200, "7/0/0/0/#ffffff/x");
        web.Reply("POST", "/clanGrade.php", 200, "0/3");
        AcceptSymbols();
        // A handler and not a fixed reply, because the test sets the rows while the double is
        // already running.
        web.On("POST", "/getPlayerInformationsForClan.php", [this](const testhttp::RecordedRequest&) {
            std::lock_guard l(m);
            return testhttp::CannedReply{200, members};
        });
        web.On("POST", "/clanUpdate.php", [this](const testhttp::RecordedRequest& r) {
            std::lock_guard l(m);
            // The identity is checked before anything is recorded, so a refused write leaves
            // lastCape and capeWrites as they were.
            if (!WebIdentity::Verify(r.Field("identity"), kWebKey, std::time(nullptr))) {
                ++refusedWrites;
                return testhttp::CannedReply{403, "no identity"};
            }
            lastCape = r.Field("clan") + "/" + r.Field("texture");
            ++capeWrites;
            return testhttp::CannedReply{200, "ok"};
        });
    }
    // The symbol upload: multipart, a PNG, the identity.
    void AcceptSymbols() {
        web.On("POST", "/clanSymbol.php", [this](const testhttp::RecordedRequest& r) {
            std::lock_guard l(m);
            auto who = WebIdentity::Verify(r.Field("identity"), kWebKey, std::time(nullptr));
            // The order of the conditions matters: files[0] is read only once there is known to be
            // exactly one file. The picture must come in the field "foto" as image/png.
            if (!who || r.files.size() != 1 || r.files[0].name != "foto" || r.files[0].contentType != "image/png") {
                ++refusedWrites;
                return testhttp::CannedReply{403, "no"};
            }
            ++symbols;
            symbolFile = r.files[0].content;
            return testhttp::CannedReply{200, "ok"};
        });
    }
    // Clan requests to a path outside the list above (the map server's periodic posts share the
    // double).
    size_t Unlisted() const {
        static const std::set<std::string> listed = {"/getClanGrade.php", "/clanGet.php", "/clanGrade.php",
                                                     "/getPlayerInformationsForClan.php", "/clanUpdate.php",
                                                     "/clanSymbol.php"};
        size_t n = 0;
        // rfind with position 0 can match only at the start of the path, which makes it a prefix
        // test.
        for (const auto& r : web.Requests())
            if (r.path.rfind("/clan", 0) == 0 && !listed.count(r.path)) ++n;
        return n;
    }
    int Symbols() {
        std::lock_guard l(m);
        return symbols;
    }
    // Replaces the whole text. Nothing is pushed to the clients; they see it with their next
    // request.
    void Members(std::string text) {
        std::lock_guard l(m);
        members = std::move(text);
    }
    int Writes() {
        std::lock_guard l(m);
        return capeWrites;
    }
    int Refused() {
        std::lock_guard l(m);
        return refusedWrites;
    }
};

class ClanRoad : public ::testing::TestWithParam<Driver> {
protected:
    // On a skip the test body does not run but TearDown still does, with folder_ left null, so
    // TearDown must not use folder_.
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        e2e::PrepareClientProcess();
        // One process holds every client: a scene change is noted, not made.
        TravelHooks::ResetForTests();
        // Set after the reset above, which would otherwise clear it again. The rename test reads
        // loaded_ to see that the client was sent to another scene.
        TravelHooks::Current().LoadScene = [this](const std::string& s) { loaded_.push_back(s); };
    }
    // Clears state that is shared by the whole process and would leak into the next test. The
    // local player hook captures a local variable of the test body by reference, and that variable
    // is gone by now, so the hook goes before the engine is reset.
    void TearDown() override {
        TravelHooks::ResetForTests();
        Utils::ClientLocalPlayerHook() = nullptr;
        WebApi::Current() = {};
        Database::Reset();
        Engine::ResetForTests();
    }
    // Call it before StartServer, so that the server finds these settings when it starts. With a
    // null web the servers get the key and the server name but no web API.
    void WriteIni(const WebDouble* web) {
        {
            // Appends, so that what server.ini already holds is kept. The inner block closes the
            // file, so these lines are written out before GameMaster::Prepare gets the folder.
            std::ofstream ini(folder_->path() / "server.ini", std::ios::app);
            ini << "web_key=" << kWebKey << "\nweb_server_name=Dizedaro\n";
            if (web)
                ini << "web_api_host=" << web->web.Host() << "\nweb_api_secret=" << kServerSecret
                    << "\nweb_api_ca_file=" << web->web.CaFile() << "\n";
        }
        play::GameMaster::Prepare(*folder_);
    }
    // Fills c, which owns the connection, and returns the player, or null when entering fails.
    // Resetting c ends the session, after which the returned pointer must not be used.
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name,
                  uint16_t port, const std::string& zone = "rizador") {
        // One process, one scene: a client of another map keeps the loaded one.
        return play::Enter(c, account, name, port, 2, 1, zone);
    }
    // Each password is "pw " and the account name, for example "pw alpha".
    void Accounts(std::initializer_list<const char*> names) {
        for (const char* a : names) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    }
    // Called without a name once every client has left, and with a name while others are still
    // online.
    bool Offline(const std::string& name = "") { return play::LoggedOut(*folder_, name); }
    std::unique_ptr<e2e::WorkFolder> folder_;
    std::vector<std::string> loaded_;
};

// One long road in which each step builds on the state left by the one before. A step that later
// ones need is an ASSERT, a side result an EXPECT.
TEST_P(ClanRoad, FoundRunAndDissolveAClanWithItsPanelAndBuyACape) {
    WebDouble web;
    WriteIni(&web);
    Accounts({"alpha", "bravo"});
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_, "rizador");
    ASSERT_NE(port, 0) << server.output();
    // The clients live in this process and get the double's address here. The map server is a
    // process of its own and has it from server.ini.
    WebApi::Current() = {web.web.Host(), web.web.CaFile(), false};

    std::unique_ptr<ClientConnection> cA, cB;
    play::GameMaster gm;
    ASSERT_TRUE(gm.Enter(port)) << server.output();
    Player* a = Enter(cA, "alpha", "Alfa", port);
    ASSERT_NE(a, nullptr) << server.output();
    Player* b = Enter(cB, "bravo", "Bravo", port);
    ASSERT_NE(b, nullptr) << server.output();
    gm.Gm("givemoney Alfa 100");
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a) >= 100; })) << server.output();
    // Taken once the gift has arrived, so that the fee can be checked as an exact difference,
    // whatever gold Alfa had before.
    const int64_t startGold = play::Gold(*a);

    // Away from the clan manager nothing happens; beside it the clan costs 100 gold.
    Send(*a, "CmdCreateGuild", std::string("Wolves"));
    // A refusal shows up only as nothing changing, so the test waits a fixed time and then looks.
    Wait(500ms);
    EXPECT_EQ(a->guildName.Get(), "");
    // An ASSERT inside a helper leaves only the helper. This wrapper makes the test stop as well.
    ASSERT_NO_FATAL_FAILURE(play::AtClanManager(*cA, *a, server));
    Send(*a, "CmdCreateGuild", std::string("Wolves"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return a->guildName.Get() == "Wolves"; })) << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a) == startGold - 100; }));

    // The panels belong to B's client first: the invitation box shows A's name; B accepts.
    Player* local = b;
    // The hook holds local by reference, so assigning local switches whose client the panels show.
    // Both clients share this process, and the panels can follow one of them at a time.
    Utils::ClientLocalPlayerHook() = [&local] { return local; };
    ClanUi ui = MakeClanUi();
    b->IsActivated = true;  // a verified account
    ASSERT_TRUE(play::WalkTo(*b, a->transform().position() + Vector3{1.5f, 0, 0}, 4.0f)) << server.output();
    // The invite command carries no name: it goes to whoever A has targeted, so the targeting must
    // come first.
    ASSERT_NO_FATAL_FAILURE(play::TargetPlayer(*cA, *a, *b));
    Send(*a, "CmdGuildInviteTarget");
    ASSERT_TRUE(e2e::PumpUntil([&] { return b->guildInviteFrom.Get() == "Alfa"; })) << server.output();
    // The synced field arrives first and the panel opens its box in a later update, hence a wait
    // of its own.
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.Child("Invite/box").activeSelf(); }));
    EXPECT_EQ(ui.Text("Invite/box/from").text(), "Alfa");
    Tap(ui.Child("Invite/box/yes"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return MemberNames(*a) == Names{"Alfa", "Bravo"} && MemberNames(*b) == Names{"Alfa", "Bravo"}; }))
        << "invite " << b->guildInviteFrom.Get() << " clan " << b->guildName.Get() << " members " << MemberNames(*a).size()
        << server.output();
    // The member list and the clan name arrive by separate syncs.
    EXPECT_TRUE(e2e::PumpUntil([&] { return b->guildName.Get() == "Wolves"; })) << b->guildName.Get();
    EXPECT_TRUE(e2e::PumpUntil([&] { return !ui.Child("Invite/box").activeSelf(); }));

    // A's panel: member rows with the web API's live state, the rank buttons of a master.
    local = a;
    // Rows are split by "|" and fields by "/": name, online, level, class, zone, channel. The
    // channel counts from 0, so Bravo's 2 is shown as "3" and Alfa's 0 as "1". Stranger is not in
    // the clan and must not get a row. The literal is split after the byte order mark because the
    // "A" of Alfa is a hex digit.
    web.Members("\xEF\xBB\xBF" "Alfa/1/1/warrior/0/0|Bravo/0/1/warrior/4/2|Stranger/1/9/mage/0/0");
    ASSERT_TRUE(e2e::PumpUntil([&] {
        auto rows = Rows(ui);
        // The two texts have different sources: the level comes from the web reply, the rank from
        // the synced member list, as the reply has no rank. Waiting for both makes the checks
        // below stable.
        return rows.size() == 2 && RowText(*rows[0], "levelText") == "1" && RowText(*rows[1], "rankText") == "Member";
    }, 15s)) << server.output();
    {
        auto rows = Rows(ui);
        EXPECT_EQ(RowText(*rows[0], "nameText"), "Alfa");
        EXPECT_EQ(RowText(*rows[0], "rankText"), "Master");
        EXPECT_EQ(RowText(*rows[0], "zone"), "Dizedaro");
        EXPECT_EQ(RowText(*rows[0], "channel"), "1");
        EXPECT_EQ(rows[0]->Text("nameText")->color(), ui.guild->onlineColor);
        EXPECT_EQ(rows[1]->Text("nameText")->color(), ui.guild->offlineColor);
        EXPECT_EQ(RowText(*rows[1], "channel"), "3");
    }
    EXPECT_EQ(ui.Text("Guild/name").text(), "Wolves");
    EXPECT_EQ(ui.Text("Guild/master").text(), "Alfa");
    EXPECT_EQ(ui.Text("Guild/count").text(), "2");
    EXPECT_EQ(ui.Text("Guild/capacity").text(), "50");
    EXPECT_EQ(ui.Text("Guild/grade").text(), "7");
    EXPECT_TRUE(ui.ButtonOf("Guild/assist").interactable());
    EXPECT_FALSE(ui.ButtonOf("Guild/leave").interactable()) << "a master cannot leave";

    // Promote B from his row, then write the notice.
    Tap(Rows(ui)[1]->selectPlayer()->sceneObject());
    EXPECT_EQ(ui.guild->selectedName, "Bravo");
    EXPECT_TRUE(ui.ButtonOf("Guild/kick").interactable());
    Tap(ui.Child("Guild/assist"));
    // Each client gets the member list by its own sync, so the new rank is awaited on both.
    ASSERT_TRUE(e2e::PumpUntil([&] { return RankOf(*b, "Bravo") == 1 && RankOf(*a, "Bravo") == 1; })) << server.output();
    Tap(ui.Child("Guild/edit"));
    ui.Child("Guild/notice").GetComponent<InputField>()->SetText("Hunt at nine");
    // A little over five seconds, after which the set button must be usable again.
    Wait(5100ms);  // the risky-action wait of the invitation
    ASSERT_TRUE(ui.ButtonOf("Guild/set").interactable());
    Tap(ui.Child("Guild/set"));
    // Read on B's client, which proves that the notice went through the server and not just into
    // A's panel.
    ASSERT_TRUE(e2e::PumpUntil([&] { return b->guild.notice == "Hunt at nine"; })) << server.output();

    // The cape shop: a first cape needs the cape item and a good enough grade; the map server
    // takes the payment and answers, and the client writes the cape.
    gm.Gm("givemoney Alfa 10000000");
    gm.Gm("giveitem Alfa gorev_CapeSymbol 1");
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a) >= 10000000 && a->InventoryCountWithName("gorev_CapeSymbol") == 1; }))
        << server.output();
    // Gives the shop time to redraw the price after the gold and the item have arrived.
    Frames(2);
    EXPECT_NE(ui.Text("Capes/price").text().find("10,000,000"), std::string::npos) << ui.Text("Capes/price").text();
    const int64_t beforeCape = play::Gold(*a);
    Tap(ui.Child("Capes/buy"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return web.Writes() == 1; }, 15s)) << server.output();
    // Compared letter by letter, so the expected text keeps the spelling and the line break of the
    // shop's message.
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.Text("Capes/loading/text").text() == "Succesfully get a cape!\nReconnect for see changes"; }));
    // Exactly the price and the one cape item must be gone. They reach the client by sync, perhaps
    // after the message.
    EXPECT_TRUE(e2e::PumpUntil([&] {
        return play::Gold(*a) == beforeCape - 10000000 && a->InventoryCountWithName("gorev_CapeSymbol") == 0;
    })) << play::Gold(*a);
    {
        std::lock_guard l(web.m);
        // No arrow was tapped, so the shop is still on its first texture, number 0.
        EXPECT_EQ(web.lastCape, "Wolves/0");
    }
    EXPECT_EQ(web.Refused(), 0);

    // The symbol: a picture from the gallery, then 200,000,000 gold and a heart pay the upload.
    const auto clientData = folder_->path() / "client";
    std::filesystem::create_directories(clientData);
    const std::string oldData = Application::dataPath();
    // The data path is shared by the process, so the old one is kept and put back once the symbol
    // is done.
    Application::SetDataPath(clientData.string());
    {
        Picture pic;
        pic.width = pic.height = 64;
        // 64 x 64 pixels of 4 bytes each, 16384 bytes with the value 200. The size differs from
        // the 256 x 256 expected in the upload, so the check below also shows that the client
        // scales the picture.
        pic.rgba.assign(64 * 64 * 4, 200);
        const auto bytes = Png::Encode(pic);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the gallery hands it out.
        std::ofstream((clientData / "gallery.png").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The answers to the permission questions and the gallery are laid down in advance, because
    // the tap on "choose" asks for them.
    Services::LocalDeviceService()->userAnswers["android.permission.READ_EXTERNAL_STORAGE"] = true;
    Services::LocalDeviceService()->userAnswers["android.permission.WRITE_EXTERNAL_STORAGE"] = true;
    Services::LocalDeviceService()->galleryAnswer = (clientData / "gallery.png").string();
    Tap(ui.Child("Symbol/upload"));
    EXPECT_FALSE(ui.Child("Symbol/loading").activeSelf()) << "nothing chosen yet";
    Tap(ui.Child("Symbol/choose"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.Child("Symbol").GetComponent<ClanSymbol>()->Selected; }));
    Tap(ui.Child("Symbol/upload"));
    // Alfa has paid for the cape and is far below 200,000,000, so this tap must be refused, with
    // no item or gold taken.
    EXPECT_EQ(ui.Text("Symbol/loading/text").text(), Dil::Get("need_leader_and_200m")) << "too little gold";
    gm.Gm("givemoney Alfa 200000000");
    gm.Gm("giveitem Alfa gorev_AtrossHeart 1");
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a) >= 200000000 && a->InventoryCountWithName("gorev_AtrossHeart") == 1; }))
        << server.output();
    const int64_t beforeSymbol = play::Gold(*a);
    Tap(ui.Child("Symbol/upload"));
    // The double counts an upload only with a valid identity and one PNG, so a count of 1 also
    // covers the form of the request.
    ASSERT_TRUE(e2e::PumpUntil([&] { return web.Symbols() == 1; }, 15s)) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.Text("Symbol/loading/text").text() == Dil::Get("symbol_change_success"); }));
    EXPECT_TRUE(e2e::PumpUntil([&] {
        return play::Gold(*a) == beforeSymbol - 200000000 && a->InventoryCountWithName("gorev_AtrossHeart") == 0;
    })) << play::Gold(*a);
    {
        std::lock_guard l(web.m);
        auto sent = Png::Decode(std::vector<uint8_t>(web.symbolFile.begin(), web.symbolFile.end()));
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->width, 256);
        EXPECT_EQ(sent->height, 256);
    }
    EXPECT_EQ(web.Unlisted(), 0u) << "a call to a path the web API does not have";
    Application::SetDataPath(oldData);

    // Both keep the clan over a restart.
    local = nullptr;
    cA.reset();
    cB.reset();
    gm.Leave();
    // Waits until the logouts are stored, so that the restarted server loads the final state.
    ASSERT_TRUE(Offline()) << server.output();
    server.Signal(SIGTERM);
    // An exit code of 0 shows that the server ended by itself on SIGTERM and did not crash.
    ASSERT_EQ(server.Wait(20s), 0) << server.output();
    // Drops the old scene with its panels, so the client side is prepared again. From here on the
    // test sends commands directly instead of tapping.
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    port = e2e::StartServer(server, *folder_, "rizador");
    ASSERT_NE(port, 0) << server.output();
    // The old pointers ended with their connections, so a and b are both set anew.
    a = Enter(cA, "alpha", "Alfa", port);
    ASSERT_NE(a, nullptr) << server.output();
    b = Enter(cB, "bravo", "Bravo", port);
    ASSERT_NE(b, nullptr) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return MemberNames(*a) == Names{"Alfa", "Bravo"} && MemberNames(*b) == MemberNames(*a); }, 10s))
        << server.output();
    EXPECT_EQ(a->guildName.Get(), "Wolves");
    EXPECT_EQ(b->guild.notice, "Hunt at nine");
    EXPECT_EQ(RankOf(*b, "Bravo"), 1);

    // Kick, a new invitation, a leave and the dissolution.
    Send(*a, "CmdGuildKick", std::string("Bravo"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return b->guildName.Get().empty() && MemberNames(*a) == Names{"Alfa"}; })) << server.output();
    ASSERT_NO_FATAL_FAILURE(play::JoinClan(*cA, *a, *b, server));
    ASSERT_TRUE(e2e::PumpUntil([&] { return MemberNames(*a) == Names{"Alfa", "Bravo"}; })) << server.output();
    ASSERT_NO_FATAL_FAILURE(play::AtClanManager(*cA, *a, server));
    Send(*a, "CmdTerminateGuild");
    // As with the founding, a refusal can be seen only by waiting. Bravo is still a member, so the
    // clan must stay.
    Wait(800ms);
    EXPECT_EQ(a->guildName.Get(), "Wolves") << "a clan with members stays";
    Send(*b, "CmdLeaveGuild");
    ASSERT_TRUE(e2e::PumpUntil([&] { return b->guildName.Get().empty() && MemberNames(*a) == Names{"Alfa"}; })) << server.output();
    // The same command as before now succeeds, because Alfa is the last member.
    Send(*a, "CmdTerminateGuild");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a->guildName.Get().empty(); }, 10s)) << server.output();
    // Looks in the database itself, since an empty name on the client does not prove that the
    // stored clan is gone.
    folder_->OpenDatabase();
    EXPECT_EQ(Database::GuildExists("Wolves"), false);
    Database::Reset();
}

// Two map servers on one PostgreSQL database: a member on "cz" sees the notice and an offline
// kick made on "rizador" within a poll period, and after a rename there logs in to the new name.
// The same road on both drivers: it is about servers that share a database.
class ClanRoadOnOneDatabase : public ClanRoad {};

TEST_P(ClanRoadOnOneDatabase, ChangesOnRizadorReachAMemberOnCz) {
    // On the SQLite driver the test skips itself here; SetUp already skips when PostgreSQL is not
    // available.
    if (GetParam() != Driver::PostgreSQL) GTEST_SKIP() << "map servers share a PostgreSQL database";
    WriteIni(nullptr);
    Accounts({"alpha", "bravo", "charlie"});
    e2e::GameProcess riz, cz;
    const uint16_t rizPort = e2e::StartServer(riz, *folder_, "rizador");
    ASSERT_NE(rizPort, 0) << riz.output();
    const uint16_t czPort = e2e::StartServer(cz, *folder_, "cz", 1);
    ASSERT_NE(czPort, 0) << cz.output();

    std::unique_ptr<ClientConnection> cA, cB, cC;
    play::GameMaster gm;
    ASSERT_TRUE(gm.Enter(rizPort)) << riz.output();
    Player* a = Enter(cA, "alpha", "Alfa", rizPort);
    ASSERT_NE(a, nullptr) << riz.output();
    Player* b = Enter(cB, "bravo", "Bravo", rizPort);
    ASSERT_NE(b, nullptr) << riz.output();
    Player* c = Enter(cC, "charlie", "Cem", rizPort);
    ASSERT_NE(c, nullptr) << riz.output();
    gm.Gm("giveitem Alfa kc_clanNameChangeScroll 1");
    ASSERT_TRUE(e2e::PumpUntil([&] { return a->InventoryCountWithName("kc_clanNameChangeScroll") == 1; })) << riz.output();
    ASSERT_NO_FATAL_FAILURE(play::FoundClan(gm, *cA, *a, "Wolves", riz));
    // Bravo joins before Cem, and the list compared below has that order.
    for (Player* m : {b, c}) ASSERT_NO_FATAL_FAILURE(play::JoinClan(*cA, *a, *m, riz));
    ASSERT_TRUE(e2e::PumpUntil([&] { return MemberNames(*a) == Names{"Alfa", "Bravo", "Cem"}; })) << riz.output();

    // B goes to cz; C logs off.
    cB.reset();
    cC.reset();
    // Bravo's logout must be stored before he enters the other server. He is asked for by name
    // because Alfa is still online.
    ASSERT_TRUE(Offline("Bravo")) << riz.output();
    b = Enter(cB, "bravo", "Bravo", czPort, "");
    ASSERT_NE(b, nullptr) << cz.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return MemberNames(*b) == Names{"Alfa", "Bravo", "Cem"}; }, 10s)) << cz.output();

    // The notice and the offline kick reach B within a poll period.
    Wait(5100ms);
    Send(*a, "CmdSetGuildNotice", std::string("Meet on cz"));
    EXPECT_TRUE(e2e::PumpUntil([&] { return b->guild.notice == "Meet on cz"; }, 7s)) << cz.output();
    // Cem is on neither server, so the kick works on the stored clan, and "cz" can learn of it
    // only through the database.
    Send(*a, "CmdGuildKick", std::string("Cem"));
    EXPECT_TRUE(e2e::PumpUntil([&] { return MemberNames(*b) == Names{"Alfa", "Bravo"}; }, 7s)) << cz.output();

    // With B online the rename is refused; alone online, A renames and returns to selection.
    Send(*a, "CmdClanNameChange", std::string("Bears"));
    // The refusal must also leave the scroll in the inventory, which the check below covers.
    Wait(800ms);
    EXPECT_EQ(a->guildName.Get(), "Wolves");
    EXPECT_EQ(a->InventoryCountWithName("kc_clanNameChangeScroll"), 1);
    cB.reset();
    // Refused until B's logout is stored; then the rename goes through.
    auto asked = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(e2e::PumpUntil([&] {
        if (std::chrono::steady_clock::now() - asked > 1s) {
            asked = std::chrono::steady_clock::now();
            Send(*a, "CmdClanNameChange", std::string("Bears"));
        }
        return a->guildName.Get() == "Bears";
    }, 20s)) << riz.output();
    EXPECT_EQ(a->InventoryCountWithName("kc_clanNameChangeScroll"), 0);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cA->connected(); }, 8s)) << "back to character selection";
    // Exactly one scene change is expected in the whole test, the return to character selection
    // after the rename.
    EXPECT_EQ(loaded_, (std::vector<std::string>{"serverSec"}));

    b = Enter(cB, "bravo", "Bravo", czPort, "");
    ASSERT_NE(b, nullptr) << cz.output();
    // "cz" knew the clan as "Wolves" before. Seeing "Bears" at login shows that it took the new
    // name from the shared database.
    ASSERT_TRUE(e2e::PumpUntil([&] { return b->guildName.Get() == "Bears" && MemberNames(*b) == Names{"Alfa", "Bravo"}; }, 10s))
        << cz.output();
    // The name is held twice on the client, in guildName and in the clan data, and the rename must
    // reach both.
    EXPECT_EQ(b->guild.clanName, "Bears");
}

E2E_ROAD_ON_SQLITE(ClanRoad);
E2E_ROAD_ON_BOTH_DRIVERS(ClanRoadOnOneDatabase);

}  // namespace
