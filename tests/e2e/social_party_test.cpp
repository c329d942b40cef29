// Parties and whispers with real processes: three clients on "rizador" form a party by name,
// share a kill's gold, lose a member who disconnects, change the lead, kick and leave; they
// whisper with audit rows (a 700-unit one too, none with whispers off), pay a report fee and
// get a letter at login. On "cz" a player joins a party by whispering the leader's code.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/http/test_server.h"
#include "platform/input/input.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "social/friend_list.h"
#include "social/letter_ui.h"
#include "social/player_social.h"
#include "social/pm_manager.h"
#include "social/web_identity.h"
#include "tests/e2e/clan_steps.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using Names = std::vector<std::string>;

// The id that SceneObjectOnClient looks for when the first test needs the goblin on A's client.
// The sceneId is known beforehand, while the netId that keys the spawned objects is not.
constexpr uint64_t kGoblinSceneId = 10001;
// SetUp writes this key into the server's ini as web_key, and the tests pass the same key to
// WebIdentity::Verify. An identity therefore verifies only if it was signed with this exact text.
constexpr const char* kWebKey = "e2e web key";

// Returns the given client's own copy of a scene object, or null while that client has not spawned
// it. Callers poll it for that reason.
NetworkIdentity* SceneObjectOnClient(ClientConnection& c, uint64_t sceneId) {
    for (auto& [netId, id] : c.client().spawned())
        if (id->sceneId == sceneId) return id;
    return nullptr;
}

// The owner-only block may not have arrived yet. Then the result is -1, which no wait can mistake
// for a player with zero gold; the test waits for a value of at least 0 before it does sums with
// it.
int64_t Gold(Player& p) { return p.onlyOwnerSync ? p.onlyOwnerSync->gold.Get() : -1; }

// Gives back no result, so a test learns what the server did by pumping until some synced field
// changes.
void Send(Player& p, const char* name) { p.SendCommand(play::PlayerCall(name), name); }
template <class A> void Send(Player& p, const char* name, const A& a) { p.SendCommand(play::PlayerCall(name), name, a); }
// The command takes the text first, then the sender's name, then the recipient, which is not the
// order of this helper's parameters.
void Whisper(Player& from, const std::string& to, const std::string& text) {
    from.SendCommand(play::PlayerCall("CmdSendWhisper"), "CmdSendWhisper", text, from.entityName(), to);
}

// The order of the names counts: the tests compare whole vectors, so {"Ayla", "Cem"} and {"Cem",
// "Ayla"} are different results. The change of lead is recognised by this.
Names Members(const Player& p) { return p.PartyMembers(); }

// Uses find and not the index operator, because polling with PMs[partner] would insert an empty
// entry and make later count checks true. A partner without a window gives an empty text.
std::string Messages(PMManager& m, const std::string& partner) {
    auto it = m.PMs.find(partner);
    return it == m.PMs.end() ? std::string() : it->second->messages;
}

// Counts the audit rows for one direction, sender to recipient. It needs the database opened in
// this process first, and gives -1 when the query returns no value, so that this differs from a
// true count of 0.
int64_t PmRows(const std::string& from, const std::string& to) {
    auto v = Database::ExecuteScalar("SELECT count(*) FROM LOGS_PM WHERE kim=@a AND kime=@b", {{"@a", from}, {"@b", to}});
    return v ? v->AsInt64() : -1;
}


// The friend list panel on a canvas: the friend rows on the left, the request rows on the
// right, the buttons along the bottom.
UIFriendList& MakeFriendList() {
    auto rect = [](float x, float y, float w, float h) {
        return nlohmann::json{{"type", "RectTransform"}, {"anchoredPosition", {x, y}}, {"sizeDelta", {w, h}}};
    };
    auto button = [&](const char* name, float x, float y) {
        return nlohmann::json{{"name", name},
                              {"components", {rect(x, y, 60, 30), {{"type", "Image"}}, {{"type", "Button"}}}}};
    };
    // Texts are no raycast targets, so a tap in the middle of a row reaches the row's Button and
    // is not caught by a label lying over it.
    auto text = [&](const char* name, float x) {
        return nlohmann::json{{"name", name},
                              {"components", {rect(x, 0, 80, 20), {{"type", "Text"}, {"raycastTarget", false}}}}};
    };
    // The inactive template that the panel names as its ListSlot. It hangs beside the two list
    // parents and not inside them, so Rows never counts it.
    nlohmann::json row = {
        {"name", "Row"},
        {"active", false},
        {"components", {rect(0, 0, 300, 40), {{"type", "Image"}}, {{"type", "Button"}}, {{"type", "UIFriendListSlot"}}}},
        {"children",
         {text("characterName", -100), text("map", 0),
          {{"name", "back"}, {"active", false}, {"components", {rect(0, 0, 10, 10), {{"type", "Image"}, {"raycastTarget", false}}}}},
          {{"name", "onlineImage"}, {"components", {rect(60, 0, 10, 10), {{"type", "Image"}, {"raycastTarget", false}}}}},
          {{"name", "location"}},
          {{"name", "yesNo"}, {"components", {rect(0, 0, 1, 1)}}, {"children", {button("yes", 90, 0), button("no", 160, 0)}}}}}};
    nlohmann::json list = {{"type", "VerticalLayoutGroup"}};
    // The values are names or paths of objects below the panel, such as "Requests/List", and must
    // match the children built further down. Renaming a child means changing its path here too.
    nlohmann::json panel = {{"type", "UIFriendList"},      {"RequestListGO", "Requests"},
                            {"AddNewGO", "AddNew"},        {"ListParent", "Friends"},
                            {"ListSlot", "Row"},           {"RequestListParent", "Requests/List"},
                            {"friendName", "AddNew/Name"}, {"sendButton", "AddNew/Send"},
                            {"deleteButton", "Delete"},    {"pmButton", "PM"},
                            {"inviteButton", "Invite"},    {"requestsButton", "ShowRequests"}};
    nlohmann::json friendsList = {{"name", "Friends"}, {"components", {rect(-200, 100, 300, 200), list}}};
    nlohmann::json requestList = {{"name", "List"}, {"components", {rect(0, 0, 300, 200), list}}};
    nlohmann::json requests = {
        {"name", "Requests"}, {"components", {rect(200, 100, 300, 200)}}, {"children", {requestList}}};
    nlohmann::json nameInput = {
        {"name", "Name"}, {"components", {rect(-50, 0, 150, 30), {{"type", "Image"}}, {{"type", "InputField"}}}}};
    nlohmann::json addNew = {
        {"name", "AddNew"}, {"components", {rect(200, -150, 300, 40)}}, {"children", {nameInput, button("Send", 100, 0)}}};
    nlohmann::json children = {row,
                               friendsList,
                               requests,
                               addNew,
                               button("PM", -300, -250),
                               button("Invite", -200, -250),
                               button("Delete", -100, -250),
                               button("ShowRequests", 0, -250)};
    nlohmann::json friendList = {{"name", "FriendList"}, {"components", {rect(0, 0, 800, 600), panel}}, {"children", children}};
    SceneObject& canvas = Scene::CreateFromJson({{"name", "FriendCanvas"},
                                                 {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}},
                                                 {"children", {friendList}}});
    return *canvas.transform().Find("FriendList")->sceneObject().GetComponent<UIFriendList>();
}

// Counts calls of the predicate: with n = 2 it is false for i = 0 and 1 and true at the third
// call, so pumping goes on in between and stops there.
void Frames(int n) {
    int i = 0;
    e2e::PumpUntil([&] { return i++ >= n; });
}

// A tap on the middle of the object, as a finger would.
void Tap(SceneObject& target) {
    // The frames pumped next may rebuild a list and destroy the target, so the object is held by a
    // handle and looked up again afterwards. The ASSERT below returns from Tap only; the calling
    // test goes on with a recorded failure.
    Handle<SceneObject> h(target);
    Frames(2);  // layouts settle
    SceneObject* o = h.Get();
    ASSERT_NE(o, nullptr) << "the object went before the tap";
    Input::SetMousePosition(o->GetComponent<RectTransform>()->screenPosition());
    // Press and release each get a frame of their own, so that the UI sees the button down before
    // it sees it up.
    Input::PressMouseButton(0);
    Frames(1);
    Input::ReleaseMouseButton(0);
    Frames(1);
}

// The path must exist below the panel, since the result is dereferenced at once.
SceneObject& Child(UIFriendList& l, const char* path) { return l.transform().Find(path)->sceneObject(); }

// Returns the rows in child order, which the tests index into. A row already asked to be destroyed
// can still hang under its parent for a while; skipping it keeps a list under rebuilding from
// being counted with old and new rows together.
std::vector<UIFriendListSlot*> Rows(SceneObject& parent) {
    std::vector<UIFriendListSlot*> out;
    for (Transform* t : parent.transform().children())
        if (auto* s = t->sceneObject().GetComponent<UIFriendListSlot>(); s && !t->sceneObject().IsDestroyRequested()) out.push_back(s);
    return out;
}

std::string RowText(UIFriendListSlot& s, const char* part) {
    return s.Part(part)->GetComponent<UIText>()->text();
}

// Each test runs with the database driver given as its parameter and gets its own work folder and
// web double from SetUp.
class SocialParty : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        // Skipping leaves SetUp before folder_ and serverApi_ are made. The test body does not run
        // then, but TearDown does, so TearDown must not use either of them.
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        // The map server's own web API (it posts the player reports).
        serverApi_ = std::make_unique<testhttp::TestHttpServer>();
        // The address of the double is only known once it exists, and the ini has to be complete
        // before a test starts its server process. The name "Dizedaro" returns in the second test,
        // where the signed identity must carry the same server name.
        e2e::AppendWebApiToServerIni(*folder_, serverApi_->Host(), serverApi_->CaFile(),
                                     std::string("web_key=") + kWebKey + "\nweb_server_name=Dizedaro\n");
        e2e::PrepareClientProcess();
    }
    void TearDown() override {
        // The hook holds a lambda that refers to local variables of the test. A failed ASSERT
        // leaves the test before its own reset line, so it is cleared here as well.
        Utils::ClientLocalPlayerHook() = nullptr;
        Database::Reset();
        Engine::ResetForTests();
    }

    // Lobby to world for a new account with one character.
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name,
                  uint16_t port, const std::string& zone, int32_t classIndex = 2) {
        // The connection is handed back through c and keeps the character in the world; resetting
        // it is how the first test disconnects B.
        return play::Enter(c, account, name, port, classIndex, 1, zone);
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
    // Receives what the map server process posts. The second test makes another double of its own
    // for the requests that come from the client's friend list.
    std::unique_ptr<testhttp::TestHttpServer> serverApi_;
};

// One continuous story, in which later steps live on earlier ones: the party must stand before the
// kill is shared, B's gold pays the report fee, and B may only disconnect after that report. Most
// steps use ASSERT for this reason, as nothing after a failed one would mean much.
TEST_P(SocialParty, PartyKillWhispersReportAndLetterOnRizador) {
    e2e::WorkFolder& folder = *folder_;
    for (const char* a : {"alpha", "bravo", "charlie"}) ASSERT_EQ(e2e::CreateAccount(folder, a, std::string("pw ") + a), 0);
    play::GameMaster::Prepare(folder);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, folder, "rizador");
    ASSERT_NE(port, 0) << server.output();

    // A has a letter; the operator makes A a mage strong enough for the goblin and gives B gold
    // for a report.
    std::unique_ptr<ClientConnection> ca, cb, cc;
    // A goes through the lobby step by step and not through Enter, because the letter row must be
    // inserted after the character exists and before it is selected, when the start data is sent.
    ca = play::Connect("alpha", "pw alpha", port);
    play::LoadMapScene(*ca, "rizador");
    ASSERT_TRUE(play::EnterLobby(*ca, 1)) << server.output();
    ASSERT_NE(play::MakeCharacter(*ca, "Ayla", 2), 0) << server.output();
    // The operator mails the letter: letters come from outside the map servers, and no game
    // command writes one.
    e2e::OutsideTheServers(folder,
                           "INSERT INTO CHARACTER_LETTERS (itemID, amount, sender, sentDate, character) VALUES "
                           "('sword_warrior', 2, 'Kaldrith', '01.02.2026 10:00', 'Ayla')");
    Player* a = play::SelectCharacter(*ca, "Ayla", 1);
    ASSERT_NE(a, nullptr) << server.output();
    // All three clients live in this process and share this one PM area. Its keys name the partner
    // and not the receiver: what Ayla whispers to Cem is found under "Ayla", and what Cem whispers
    // to Ayla under "Cem".
    PMManager* shipped = PMManager::Find();
    ASSERT_NE(shipped, nullptr) << "the map scene brings the PM area";
    PMManager& pms = *shipped;

    cb = play::Connect("bravo", "pw bravo", port);
    ASSERT_TRUE(play::EnterLobby(*cb, 1));
    ASSERT_NE(play::MakeCharacter(*cb, "Bora", 2), 0);
    Player* b = play::SelectCharacter(*cb, "Bora", 1);
    ASSERT_NE(b, nullptr) << server.output();
    Player* c = Enter(cc, "charlie", "Cem", port, "rizador");
    ASSERT_NE(c, nullptr) << server.output();

    // A at level 15 spends its new stat points on mana; B at level 10 gets 100001 gold. The GM
    // stays: its client going would take the map's objects with it.
    ASSERT_TRUE(e2e::PumpUntil([&] { return Gold(*b) >= 0 && a->onlyOwnerSync; })) << server.output();
    play::GameMaster gm;
    ASSERT_TRUE(gm.Enter(port)) << server.output();
    gm.Gm("givelevel Ayla 15");
    gm.Gm("givelevel Bora 10");
    // Gives the difference, so B ends at exactly 100001 whatever it started with; from 500, say,
    // the command gives 99501. That is one more than the 100000 which a report needs to exceed.
    gm.Gm("givemoney Bora " + std::to_string(100001 - Gold(*b)));
    ASSERT_TRUE(e2e::PumpUntil([&] { return a->level.Get() == 15 && b->level.Get() == 10 && Gold(*b) == 100001; }))
        << play::Describe(*a) << play::Describe(*b) << server.output();
    // Ten at a time while the points last (the server refuses a step beyond them).
    const int startMp = a->onlyOwnerSync->mp.Get();
    // Each round waits for the synced value to rise before it asks again, so requests do not pile
    // up. The loop ends at 200 mana, or when 3 s pass without a rise because the points are spent.
    for (int mp = startMp; mp < 200;) {
        Send(*a, "CmdIncreaseMP10");
        if (!e2e::PumpUntil([&] { return a->onlyOwnerSync->mp.Get() > mp; }, 3s)) break;
        mp = a->onlyOwnerSync->mp.Get();
    }
    // The bound is relative to the starting value, so it does not depend on how much mana the
    // class begins with.
    ASSERT_GE(a->onlyOwnerSync->mp.Get(), startMp + 40) << server.output();

    // The letter row and the web identity arrive with the start data.
    ASSERT_TRUE(e2e::PumpUntil([&] { return PlayerSocial::Of(*a).isLetterSettedClient; }, 10s)) << server.output();
    ASSERT_EQ(PlayerSocial::Of(*a).letters.size(), 1u);
    EXPECT_EQ(PlayerSocial::Of(*a).letters[0].itemID, "sword_warrior");
    EXPECT_EQ(PlayerSocial::Of(*a).letters[0].sender, "Kaldrith");
    ASSERT_TRUE(e2e::PumpUntil([&] { return !PlayerSocial::Of(*c).webIdentity.empty(); }, 10s));
    // Verifying with the key from the ini shows that the server signed with it. The current time
    // is passed because an identity carries an expiry time.
    auto claims = WebIdentity::Verify(PlayerSocial::Of(*c).webIdentity, kWebKey, std::time(nullptr));
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->character, "Cem");
    EXPECT_EQ(claims->account, "charlie");

    // A invites B and C by name (3 s apart); they accept; A gets the two code whispers.
    Send(*a, "CmdPartyInvite", std::string("Bora"));
    // The accept command names no inviter, so it may be sent only after the invitation has reached
    // the server's state, which partyInviteFrom shows.
    ASSERT_TRUE(e2e::PumpUntil([&] { return b->partyInviteFrom.Get() == "Ayla"; })) << server.output();
    Send(*b, "CmdPartyInviteAccept");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Members(*a) == Names{"Ayla", "Bora"} && Members(*b) == Members(*a); }))
        << server.output();
    // The newline tells that at least one line is in the window before its text is copied below.
    ASSERT_TRUE(e2e::PumpUntil([&] { return pms.PMs.count("[Party]") && Messages(pms, "[Party]").find("\n") != std::string::npos; }));
    const std::string codeLine = Messages(pms, "[Party]");
    EXPECT_NE(codeLine.find("Your party code is "), std::string::npos) << codeLine;
    // A predicate that is never true makes PumpUntil run for its full time, here a little over the
    // 3 s wait between invitations, while the connections are still served.
    e2e::PumpUntil([] { return false; }, 3100ms);
    Send(*a, "CmdPartyInvite", std::string("Cem"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return c->partyInviteFrom.Get() == "Ayla"; })) << server.output();
    Send(*c, "CmdPartyInviteAccept");
    const Names abc{"Ayla", "Bora", "Cem"};
    ASSERT_TRUE(e2e::PumpUntil([&] { return Members(*a) == abc && Members(*b) == abc && Members(*c) == abc; }));
    // The leader flag is a synced field apart from the member names, so it gets a wait of its own.
    EXPECT_TRUE(e2e::PumpUntil([&] { return a->isPartyLeader.Get() && !b->isPartyLeader.Get(); }, 5s));

    // A kills the goblin; the gold button splits its gold among the three.
    NetworkIdentity* goblinId = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (goblinId = SceneObjectOnClient(*ca, kGoblinSceneId)) != nullptr; }, 20s));
    auto* goblin = goblinId->GetComponent<MonsterBehaviour>();
    // Both conditions are needed: before the values have arrived, health and maximum could both be
    // 0 and count as equal.
    ASSERT_TRUE(e2e::PumpUntil([&] { return goblin->health() > 0 && goblin->health() == goblin->healthMax.Get(); }));
    // The position is passed as a function, so that it is read afresh while A walks and the goblin
    // may move.
    ASSERT_TRUE(play::WalkTo(*a, [&] { return goblin->transform().position(); }, 4.0f, 5.0f)) << server.output();
    int normal = play::SkillIndex(*a, "mage_normal_attack");
    ASSERT_GE(normal, 0);
    ASSERT_TRUE(play::Attack(
        *a, *goblinId, normal,
        [&] {
            // Runs during the fight as part of the end condition: if the distance grows beyond 6
            // units, A walks up again, since otherwise the attack could go on out of reach.
            if (Vector3::Distance(a->transform().position(), goblin->transform().position()) > 6.0f)
                play::WalkTo(*a, [&] { return goblin->transform().position(); }, 4.0f, 4.0f, 5s);
            return goblin->health() == 0;
        },
        90s))
        << server.output();
    // Taken after the kill and before the gold button, so that any rise seen below comes from
    // sharing the loot.
    const int64_t goldA = Gold(*a), goldB = Gold(*b), goldC = Gold(*c);
    ASSERT_TRUE(play::WalkTo(*a, [&] { return goblin->transform().position(); }, 4.0f, 2.0f, 10s));
    // The clock's zero point lies far enough back that the first pass below asks at once and does
    // not wait 500 ms.
    auto asked = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(e2e::PumpUntil(
        [&] {
            // Success needs a rise for all three members, seen on each one's own client. Until
            // then the request is repeated at most every 500 ms, and the target is set anew each
            // time because the loot command itself names no monster.
            if (Gold(*a) > goldA && Gold(*b) > goldB && Gold(*c) > goldC) return true;
            if (std::chrono::steady_clock::now() - asked > 500ms) {
                asked = std::chrono::steady_clock::now();
                a->SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", goblinId);
                Send(*a, "CmdTakeLootGold");
            }
            return false;
        },
        15s))
        << "every member gets a share " << Gold(*a) - goldA << " " << Gold(*b) - goldB << " " << Gold(*c) - goldC
        << server.output();

    // Whispers: one, a 700-unit one, and none while C has whispers off.
    folder.OpenDatabase();
    Whisper(*a, "Cem", "hello Cem");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Messages(pms, "Ayla").find("hello Cem") != std::string::npos; }));
    // The line shows in the shipped window, placed under the area's container.
    PM* fromAyla = pms.PMs["Ayla"];
    ASSERT_NE(fromAyla->Part("Message/messages"), nullptr);
    EXPECT_NE(fromAyla->Part("Message/messages")->GetComponent<UIText>()->text().find("hello Cem"), std::string::npos);
    EXPECT_EQ(fromAyla->transform().parent(), &pms.parent.Get()->transform());
    EXPECT_FALSE(fromAyla->okundu);
    std::string longest(700, 'w');
    // The search below is for all 700 characters in a row, so a whisper cut anywhere on its way
    // fails it. The newest audit row, taken by id, must hold the same full text.
    Whisper(*a, "Cem", longest);
    ASSERT_TRUE(e2e::PumpUntil([&] { return Messages(pms, "Ayla").find(longest) != std::string::npos; }));
    EXPECT_EQ(PmRows("Ayla", "Cem"), 2);
    auto last = Database::ExecuteScalar("SELECT esyaId FROM LOGS_PM WHERE kim='Ayla' AND kime='Cem' ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ToText(), longest);
    Send(*c, "CmdChangeWhisperAllow", false);
    // The setting travels on C's connection and the next whisper on A's, and nothing orders the
    // two. The pause lets the server handle the setting first.
    e2e::PumpUntil([] { return false; }, 300ms);
    Whisper(*a, "Cem", "are you there");
    pms.hideButton.Get()->GetComponent<Button>()->onClick.Invoke();  // the area folded away
    // Does two jobs: it arrives while the area is hidden and so lights the notification, and its
    // arrival gives the refused whisper time to show up, so that the check for its absence is not
    // made too early. It also shows that C can still send with whispers off.
    Whisper(*c, "Ayla", "marker");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Messages(pms, "Cem").find("marker") != std::string::npos; }));
    EXPECT_TRUE(pms.showButtonNotificaiton.Get()->activeSelf()) << "arrived while hidden";
    pms.showButton.Get()->GetComponent<Button>()->onClick.Invoke();
    EXPECT_FALSE(pms.showButtonNotificaiton.Get()->activeSelf());
    EXPECT_EQ(Messages(pms, "Ayla").find("are you there"), std::string::npos);
    // Still the two rows from before: the refused whisper left no audit row.
    EXPECT_EQ(PmRows("Ayla", "Cem"), 2);

    // Reports: 100,000 gold is refused; with more the map server posts the report, naming the
    // reporter itself, and takes the fee once the web API took it.
    folder.OpenDatabase();
    SceneObject& panel = Scene::CreateFromJson({{"name", "Report"},
                                                {"components", {{{"type", "PMReport"}}}},
                                                {"children", {{{"name", "message"}, {"components", {{{"type", "Text"}}}}}}}});
    PMReport& report = *panel.GetComponent<PMReport>();
    testhttp::TestHttpServer& web = *serverApi_;
    // The answer must be in place before the report is sent, because the fee is taken only after
    // the web API has accepted it.
    web.Reply("POST", "/addAPMReport.php", 200, "report_received");
    const int64_t bGold = Gold(*b);
    ASSERT_GT(bGold, 100000);
    // The hook tells the client UI which player it acts for. With three players in one process,
    // each UI step must point it at the right one first.
    Utils::ClientLocalPlayerHook() = [&] { return b; };
    report.ShowReport("Ayla", "Ayla: hello Bora [today]\n");
    report.SendSikayet();
    // Read without pumping in between, so this is the status that SendSikayet sets itself, before
    // any answer can have come.
    EXPECT_EQ(report.status, "Please wait...");
    // An exact amount: with 100001 plus a loot share of 5, B goes from 100006 to 6. A fee taken
    // twice or only in part would not match.
    ASSERT_TRUE(e2e::PumpUntil([&] { return Gold(*b) == bGold - 100000; })) << server.output();
    // The map server's own periodic posts (online count, top players) share the double.
    std::vector<testhttp::RecordedRequest> reports;
    for (const testhttp::RecordedRequest& r : web.Requests())
        if (r.path == "/addAPMReport.php") reports.push_back(r);
    ASSERT_EQ(reports.size(), 1u);
    const testhttp::RecordedRequest posted = reports[0];
    EXPECT_EQ(posted.Field("reporter"), "Bora");
    EXPECT_EQ(posted.Field("reported"), "Ayla");
    EXPECT_EQ(posted.Field("message"), "Ayla: hello Bora [today]\n");
    ASSERT_TRUE(e2e::PumpUntil([&] { return report.status == "Your report succesfully uploaded."; }));
    // The same panel still holds the report on Ayla; only the player behind it changes. C has no
    // more than 100000 gold, so the server refuses.
    Utils::ClientLocalPlayerHook() = [&] { return c; };
    ASSERT_LE(Gold(*c), 100000);
    report.SendSikayet();
    ASSERT_TRUE(e2e::PumpUntil([&] { return report.status == "You don't have enough gold."; })) << report.status;
    // Counts over everything the double has recorded since its start, so the 1 expected below is
    // B's report and C's refused one never reached the web API.
    size_t reportsNow = 0;
    for (const testhttp::RecordedRequest& r : web.Requests()) reportsNow += r.path == "/addAPMReport.php" ? 1 : 0;
    EXPECT_EQ(reportsNow, 1u);
    Utils::ClientLocalPlayerHook() = nullptr;
    Database::Reset();

    // The letters window shows A's letter as a row.
    Utils::ClientLocalPlayerHook() = [&] { return a; };
    // An inactive template, copied for each letter. It stays outside "Rows", so the child count
    // there is the number of letters shown.
    nlohmann::json letterRow = {{"name", "Row"},
                                {"active", false},
                                {"children", {{{"name", "itemName"}, {"components", {{{"type", "Text"}}}}},
                                              {{"name", "sender"}, {"components", {{{"type", "Text"}}}}}}}};
    SceneObject& letters = Scene::CreateFromJson({{"name", "Letters"},
                                                  {"components", {{{"type", "LetterUI"}, {"ContentParent", "Rows"}, {"slot", "Row"}}}},
                                                  {"children", {letterRow, {{"name", "Rows"}}}}});
    // The window fills itself while frames run, so the rows may be read only after it has set its
    // flag.
    ASSERT_TRUE(e2e::PumpUntil([&] { return letters.GetComponent<LetterUI>()->setted; }));
    Transform* rowsOf = letters.transform().Find("Rows");
    ASSERT_EQ(rowsOf->childCount(), 1);
    EXPECT_EQ(rowsOf->children()[0]->Find("sender")->sceneObject().GetComponent<UIText>()->text(), "Kaldrith");
    Utils::ClientLocalPlayerHook() = nullptr;

    // B disconnects: A and C keep a party of two.
    cb.reset();
    const Names ac{"Ayla", "Cem"};
    ASSERT_TRUE(e2e::PumpUntil([&] { return Members(*a) == ac && Members(*c) == ac; }, 10s)) << server.output();
    // The lead goes to C; C kicks A: no party of one remains.
    Send(*a, "CmdMakePartyLeader", int32_t{1});
    const Names ca2{"Cem", "Ayla"};
    ASSERT_TRUE(e2e::PumpUntil([&] { return Members(*a) == ca2 && Members(*c) == ca2; })) << server.output();
    // Place 1 is now Ayla herself. Were the kick carried out, the party would break up, so an
    // unchanged list on C's client after the pause shows the refusal.
    Send(*a, "CmdPartyKick", int32_t{1});  // no longer the leader: refused
    e2e::PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(Members(*c), ca2);
    Send(*c, "CmdPartyKick", int32_t{1});
    ASSERT_TRUE(e2e::PumpUntil([&] { return !a->InParty() && !c->InParty(); })) << server.output();
    // A party again, then C leaves it: both are cleared.
    e2e::PumpUntil([] { return false; }, 3100ms);
    // This time C invites and so stands first, which is why ca2 is the expected order again.
    Send(*c, "CmdPartyInvite", std::string("Ayla"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return a->partyInviteFrom.Get() == "Cem"; }));
    Send(*a, "CmdPartyInviteAccept");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Members(*a) == ca2; }));
    Send(*c, "CmdPartyLeave");
    ASSERT_TRUE(e2e::PumpUntil([&] { return !a->InParty() && !c->InParty(); })) << server.output();
}

// Two halves that meet in the party: the friend list, fed by a web double, sends Mert the
// invitation; once he accepts it, the code from the "[Party]" window lets Sena ask to join.
TEST_P(SocialParty, FriendListInvitationAndThePartyCodeOnCz) {
    e2e::WorkFolder& folder = *folder_;
    for (const char* a : {"leader", "member", "asker"}) ASSERT_EQ(e2e::CreateAccount(folder, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, folder, "cz");
    ASSERT_NE(port, 0) << server.output();
    std::unique_ptr<ClientConnection> cl, cm, cs;
    Player* l = Enter(cl, "leader", "Lale", port, "cz");
    ASSERT_NE(l, nullptr) << server.output();
    PMManager* shipped = PMManager::Find();
    ASSERT_NE(shipped, nullptr) << "the map scene brings the PM area";
    PMManager& pms = *shipped;
    Player* m = Enter(cm, "member", "Mert", port, "cz");
    Player* s = Enter(cs, "asker", "Sena", port, "cz");
    ASSERT_TRUE(m && s) << server.output();

    // The friend list against the web double, which takes only requests whose signed identity
    // covers the character and the server they name.
    testhttp::TestHttpServer web;
    // Sends this process's web calls to the local double. It is set back further down, before the
    // double goes out of scope.
    WebApi::Current() = {web.Host(), web.CaFile(), false};
    // A valid signature is not enough: the signed character and server must also equal the plain
    // fields of the request, so nobody can ask in another's name.
    auto covered = [](const testhttp::RecordedRequest& r) {
        auto c = WebIdentity::Verify(r.Field("identity"), kWebKey, std::time(nullptr));
        return c && c->character == r.Field("username") && c->server == r.Field("server");
    };
    auto answer = [&](const char* path, std::string body) {
        // The handler runs after answer has returned, so it keeps its own copies of body and
        // covered. Each accepted reply starts with a UTF-8 byte order mark; if the client left it
        // in, the first field would not equal "Lale" and the first row would show the wrong
        // friend.
        web.On("POST", path, [covered, body](const testhttp::RecordedRequest& r) {
            return covered(r) ? testhttp::CannedReply{200, "\xEF\xBB\xBF" + body} : testhttp::CannedReply{403, "refused"};
        });
    };
    // Records end with a bar and have five fields. "Lale,Mert,0,2,1" shows Mert, as the first name
    // is the player's own, at "Khobrugh Ord 1": zone 2, and channel 0 shown as 1.
    // "Sena,Lale,2,4,0" shows Sena at "Event 3", and its last 0 means offline. The bar at the end
    // adds no fourth row.
    answer("/friendSystem/getFriendList.php", "Lale,Mert,0,2,1|Sena,Lale,2,4,0|Lale,Tuna,1,9,1|");
    // The second record has an extra field after the name; the row must show just "Ece", the part
    // before the comma.
    answer("/friendSystem/getFriendListRequest.php", "Dora|Ece,x|");
    answer("/friendSystem/acceptFriendRequest.php", "ok");
    // The friend list sends this identity with its requests, so it must have arrived before the
    // panel loads, or the double would refuse them.
    ASSERT_TRUE(e2e::PumpUntil([&] { return !PlayerSocial::Of(*l).webIdentity.empty(); }, 10s)) << server.output();
    Utils::ClientLocalPlayerHook() = [&] { return l; };
    UIFriendList& friends = MakeFriendList();
    friends.serverName = "Dizedaro";  // the channel list's "channelName", "Dizedaro1", less its last character
    // The panel is already active after creation, so it has to go off first for the next line to
    // count as showing it, now with serverName and the player hook set.
    friends.sceneObject().SetActive(false);
    friends.sceneObject().SetActive(true);  // shown: the friend list loads
    SceneObject& friendRows = Child(friends, "Friends");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Rows(friendRows).size() == 3; }))
        << web.Requests().back().Field("identity") << " / " << web.Requests().back().Field("username") << " / "
        << web.Requests().back().Field("server");
    auto rows = Rows(friendRows);
    EXPECT_EQ(RowText(*rows[0], "characterName"), "Mert");
    EXPECT_EQ(RowText(*rows[0], "map"), "Khobrugh Ord 1");
    EXPECT_TRUE(rows[0]->Part("location")->activeSelf());
    EXPECT_EQ(RowText(*rows[1], "characterName"), "Sena") << "the own name in field b: field a is the friend";
    EXPECT_EQ(RowText(*rows[1], "map"), "Event 3");
    EXPECT_FALSE(rows[1]->Part("location")->activeSelf()) << "offline";
    EXPECT_EQ(RowText(*rows[2], "map"), "Dizedaro") << "zone 9";
    EXPECT_EQ(rows[0]->Part("onlineImage")->GetComponent<Image>()->color(), friends.Online);
    // The yes and no buttons belong to the request rows, where they are tapped below; a friend row
    // keeps them hidden.
    EXPECT_FALSE(rows[0]->Part("yesNo")->activeSelf());

    // The requests: accept Dora, refuse Ece; each reloads only the request list.
    Tap(Child(friends, "ShowRequests"));
    SceneObject& requestRows = Child(friends, "Requests/List");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Rows(requestRows).size() == 2; }));
    EXPECT_EQ(RowText(*Rows(requestRows)[1], "characterName"), "Ece");
    // Marks where this step starts in the double's record. The yes adds entries before and before
    // + 1, the no adds before + 2 and before + 3, each time the answer first and the reload
    // second.
    size_t before = web.RequestCount();
    // The double sends the same two requests again after the answer, so two rows look alike before
    // and after the reload. Only the old row's handle going empty proves that the list was
    // rebuilt.
    Handle<UIFriendListSlot> oldRow(Rows(requestRows)[0]);
    Tap(*Rows(requestRows)[0]->Part("yesNo/yes"));
    ASSERT_TRUE(web.PollUntilRequests(before + 2, [] { Frames(1); }));
    ASSERT_TRUE(e2e::PumpUntil([&] { return !oldRow.Get() && Rows(requestRows).size() == 2; })) << "rebuilt";
    Tap(*Rows(requestRows)[1]->Part("yesNo/no"));
    ASSERT_TRUE(web.PollUntilRequests(before + 4, [] { Frames(1); }));
    auto sent = web.Requests();
    EXPECT_EQ(sent[before].path, "/friendSystem/acceptFriendRequest.php");
    EXPECT_EQ(sent[before].Field("toUser"), "Dora");
    // Yes and no go to the same address and differ only in this field: 1 accepts, 0 refuses.
    EXPECT_EQ(sent[before].Field("status"), "1");
    EXPECT_EQ(sent[before + 1].path, "/friendSystem/getFriendListRequest.php");
    EXPECT_EQ(sent[before + 2].Field("toUser"), "Ece");
    EXPECT_EQ(sent[before + 2].Field("status"), "0");
    EXPECT_EQ(sent[before + 3].path, "/friendSystem/getFriendListRequest.php");

    // Mert chosen: a private-message window on him, and the party invitation from the list.
    Tap(Rows(friendRows)[0]->sceneObject());
    EXPECT_EQ(friends.selectedFriend, "Mert");
    EXPECT_TRUE(Rows(friendRows)[0]->Part("back")->activeSelf());
    Tap(Child(friends, "PM"));
    ASSERT_EQ(pms.PMs.count("Mert"), 1u);
    EXPECT_TRUE(pms.PMs["Mert"]->Part("Message")->activeSelf()) << "opened";
    // This also starts Lale's 3 s wait between invitations, which matters for the code whisper
    // later on.
    Tap(Child(friends, "Invite"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return m->partyInviteFrom.Get() == "Lale"; })) << server.output();

    // An identity that does not cover the character is refused; the rows stay.
    PlayerSocial::Of(*l).webIdentity = WebIdentity::Sign({"leader", "Lale", "Dizedaro", std::time(nullptr) + 60}, "guess");
    before = web.RequestCount();
    friends.sceneObject().SetActive(false);
    friends.sceneObject().SetActive(true);
    ASSERT_TRUE(web.PollUntilRequests(before + 1, [] { Frames(1); }));
    // The request has been recorded, but its answer may still be on the way. These frames let the
    // panel handle the refusal before the rows are counted.
    Frames(20);
    EXPECT_EQ(Rows(friendRows).size(), 3u);
    Utils::ClientLocalPlayerHook() = nullptr;
    WebApi::Current() = {};
    // Answers the invitation sent from the friend list above, which has been pending since then.
    Send(*m, "CmdPartyInviteAccept");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Messages(pms, "[Party]").find("Your party code is ") != std::string::npos; }))
        << server.output();
    const std::string line = Messages(pms, "[Party]");
    // The phrase has 19 characters, so if it began at position 0 the code would start at 19. Using
    // its found position allows for any text in front of it.
    const size_t at = line.find("Your party code is ") + std::string("Your party code is ").size();
    // substr gives fewer characters if the text ends early, and the size check below catches that.
    const std::string code = line.substr(at, 5);
    ASSERT_EQ(code.size(), 5u) << line;

    // A wrong code does nothing; the right one brings the leader's invitation (once the
    // leader's 3 s invitation wait is over).
    e2e::PumpUntil([] { return false; }, 3100ms);
    // The real code has five characters, so "1" can never match it by chance.
    Whisper(*s, "Lale", "party 1");
    e2e::PumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(s->partyInviteFrom.Get(), "");
    Whisper(*s, "Lale", "party " + code);
    ASSERT_TRUE(e2e::PumpUntil([&] { return s->partyInviteFrom.Get() == "Lale"; })) << server.output();
    Send(*s, "CmdPartyInviteAccept");
    const Names all{"Lale", "Mert", "Sena"};
    // The names stand in the order of joining, leader first. Checking both Lale's and Sena's
    // client shows that the new member got the whole list and the leader got the addition.
    EXPECT_TRUE(e2e::PumpUntil([&] { return Members(*l) == all && Members(*s) == all; })) << server.output();
}

E2E_ROAD_ON_SQLITE(SocialParty);

}  // namespace
