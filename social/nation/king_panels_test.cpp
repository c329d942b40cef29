// The nation's panels worked by pointer events as a player would. Commands the panels send are
// read from the call trace; answers are handed to the panels as the client bodies do.
#include <gtest/gtest.h>

#include <thread>

#include "foundation/components.h"
#include "foundation/popup_manager.h"
#include "foundation/utils.h"
#include "items/npc_shop_panels.h"
#include "platform/engine/dates.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "platform/input/input.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "social/nation/king_panels.h"
#include "social/nation/nation_test_fixture.h"
#include "social/web_identity.h"

namespace {

using nlohmann::json;

// Adds the client half to the nation scene: a canvas, simulated input and a local player. A test
// sets local_ before it creates a panel, since the local player hook hands out whatever local_
// holds at that moment. Frames and clicks then carry the panel's commands into the call trace.
class Panels : public NationScene {
protected:
    void SetUp() override {
        NationScene::SetUp();
        NetSide::clientActive = true;  // host mode: this process also runs the panels
        RegisterUIComponents();
        if (!Scene::IsRegistered("PopupManager")) RegisterFoundationComponents();
        Input::ResetForTests();
        Screen::ResetForTests();
        EventSystem::ResetForTests();
        WebRequests::ResetForTests();
        // Read at call time, so the player may be chosen after SetUp. The lambda holds this
        // fixture's pointer, which is why TearDown clears the hook.
        Utils::ClientLocalPlayerHook() = [this] { return local_; };
        // The popup manager finds its parts by path, so "PopupPanel" and "PopupPanel/Message" must
        // match the child names below. The popup starts hidden, 10 by 10 units and 500 below its
        // anchor, which keeps it off most of the canvas while the tests click.
        canvas_ = &Scene::CreateFromJson(
            {{"name", "Canvas"},
             {"components",
              {{{"type", "RectTransform"}},
               {{"type", "Canvas"}},
               {{"type", "CanvasScaler"}, {"uiScaleMode", "ScaleWithScreenSize"}, {"referenceResolution", {1920, 1080}},
                {"matchWidthOrHeight", 1}},
               {{"type", "PopupManager"}, {"popupGO", "PopupPanel"}, {"popupTXT", "PopupPanel/Message"}}}},
             {"children",
              {{{"name", "PopupPanel"},
                {"active", false},
                {"components", {{{"type", "RectTransform"}, {"anchoredPosition", {0, -500}}, {"sizeDelta", {10, 10}}}, {{"type", "Image"}}}},
                {"children", {{{"name", "Message"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Text"}}}}}}}}}}});
    }
    // Undoes the client side before the base class takes the scene down. The web settings go back
    // to their defaults because the notice test points them at a server that lives only as long as
    // that test.
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        WebApi::Current() = WebApi::Settings{};
        WebRequests::ResetForTests();
        Dates::SetNowForTests(std::nullopt);
        NetSide::clientActive = false;
        NationScene::TearDown();
    }
    // One step is 0.05 seconds of scene time, so Frames(6) passes 0.3 seconds and Frames(20) one
    // second.
    static void Frame() { FrameLoop::Step(0.05); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The press and the release each get a frame of their own, so the event system sees two
    // separate changes of the button. A failed ASSERT here leaves only this helper: the calling
    // test goes on with the failure recorded.
    static void Click(SceneObject& o) {
        ASSERT_TRUE(o.activeInHierarchy()) << o.name() << " is not shown";
        Input::SetMousePosition(o.GetComponent<RectTransform>()->screenPosition());
        Input::PressMouseButton(0);
        Frame();
        Input::ReleaseMouseButton(0);
        Frame();
    }
    static void Click(Button& b) { Click(b.sceneObject()); }
    // The old text is emptied first because typed characters add to the field. The click gives it
    // the focus, and the frame after TypeText lets the field take the characters in.
    static void Type(InputField& field, const std::string& text) {
        field.SetText("");
        Click(field.sceneObject());
        Input::TypeText(text);
        Frame();
    }
    // Drags a slider's handle to the fraction of its width.
    static void Drag(Slider& s, float fraction) {
        RectTransform* r = s.GetComponent<RectTransform>();
        Vector2 centre = r->screenPosition();
        ScreenRect box = r->screenRect();
        Input::SetMousePosition(centre);
        Input::PressMouseButton(0);
        Frame();
        // The drag starts at the centre and ends at a point measured from the left edge: with
        // box.x 100, width 200 and fraction 0.1 the pointer stops at x 120.
        Input::SetMousePosition({box.x + box.width * fraction, centre.y});
        Frame();
        Input::ReleaseMouseButton(0);
        Frame();
    }
    // Gives an empty string when there is no manager or the popup is hidden, so comparing with a
    // message also proves that the popup is open.
    std::string PopupText() const {
        PopupManager* pm = PopupManager::Instance();
        return pm && pm->popupGO->activeSelf() ? pm->popupTXT->text() : std::string();
    }
    // Polls the web requests until the condition holds.
    static bool Until(const std::function<bool()>& cond) {
        // Up to 4000 rounds of a frame and a real millisecond: the requests travel over a real
        // connection and need wall time, not only scene time. The condition is tested once more at
        // the end, so a timeout returns false.
        for (int i = 0; i < 4000 && !cond(); ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return cond();
    }
    Player* local_ = nullptr;
    SceneObject* canvas_ = nullptr;
};

TEST_P(Panels, ElectionPanelShowsCandidatesAndVotesByClick) {
    Player& me = Stored("Voter");
    local_ = &me;
    KingElectionPanel& panel = KingElectionPanel::Create(canvas_->transform());
    panel.HideAndRequestCandidates();
    EXPECT_EQ(Calls(me, "CmdRequestCandidatesList()"), 1);
    EXPECT_EQ(PlayerNationState::Of(me).electionPanel.Get(), &panel);
    panel.ShowCandidates(std::nullopt);
    EXPECT_TRUE(panel.noElection->activeSelf());

    struct Case {
        const char* text;
        std::vector<std::string> shown;  // label per button, "" hidden
    };
    // Six names for five buttons: F has no button and is dropped. In the second text the empty
    // first piece keeps its place, so button 0 is hidden and First lands on button 1.
    for (const Case& c : std::vector<Case>{{"A,B,C,D,E,F,", {"A", "B", "C", "D", "E"}},
                                           {",First,", {"", "First", "", "", ""}}}) {
        SCOPED_TRACE(c.text);
        panel.HideAndRequestCandidates();
        panel.ShowCandidates(std::string(c.text));
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(panel.Butonlar[i]->sceneObject().activeSelf(), !c.shown[i].empty()) << i;
            if (!c.shown[i].empty()) {
                EXPECT_EQ(panel.ButonlarText[i]->text(), c.shown[i]);
            }
        }
    }
    // Button 1 still carries First from the last case above. The vote locks the donut's button
    // until the answer arrives.
    Click(*panel.Butonlar[1]);
    EXPECT_EQ(Calls(me, "CmdVoteFor(First)"), 1);
    EXPECT_TRUE(panel.Donut->activeSelf());
    EXPECT_EQ(panel.donutText->text(), "Loading...");
    EXPECT_FALSE(panel.donutButon->interactable());
    panel.DonutShow("you_voted First succesfully_text");
    EXPECT_EQ(panel.donutText->text(), "You voted for First successfully.");
    EXPECT_TRUE(panel.donutButon->interactable());
}

TEST_P(Panels, KingPanelTabsRulesGiftAndMessages) {
    // The half minute past 10:00 makes the countdown to 12:00 read 1h 59m and not 2h 0m, and
    // leaves room for the frames that follow.
    Dates::SetNowForTests(Dates::ParseOrThrow("01.06.2030 10:00", Dates::kDayMinute, Dates::Zone::Local) +
                          std::chrono::seconds(30));
    Player& me = Stored("Arthur");
    local_ = &me;
    WarlordPanelUI& w = WarlordPanelUI::Create(canvas_->transform());
    Frame();
    EXPECT_EQ(Calls(me, "CmdRequestSyncWarlords()"), 1);
    EXPECT_EQ(PlayerNationState::Of(me).warlordPanel.Get(), &w);
    w.ShowWarlords("Arthur", "Grom", 0, 1234567);
    EXPECT_EQ(w.UlusKasasi->text(), "") << "a treasury of 0 shows nothing";
    EXPECT_EQ(w.KralKasasi->text(), "1,234,567");

    // Not the king: the king's tabs stay closed.
    Click(*w.tabButtons[2]);
    EXPECT_EQ(w.simdiEkran, 0);
    EXPECT_EQ(PopupText(), "Only the king can open this tab.");
    Click(*w.tabButtons[1]);
    EXPECT_EQ(w.simdiEkran, 1);
    EXPECT_EQ(Calls(me, "CmdRequestSyncRules()"), 1);
    EXPECT_TRUE(w.Loading->activeSelf());
    // The end texts of a rule stand side by side, nation 1 first. The player is of nation 1, so
    // index 2 counts; taking index 3 would show 0h 59m.
    std::vector<std::string> ends(12);
    ends[2] = "01.06.2030 12:00";  // exp of nation 1
    ends[3] = "01.06.2030 11:00";  // exp of nation 2: not ours
    // The values follow RuleKeys: expEvent 10, four rules at 0, tax 4.
    w.ShowEventDates({10, 0, 0, 0, 0, 4}, ends);
    EXPECT_FALSE(w.Loading->activeSelf());
    Frames(6);
    EXPECT_EQ(w.remaining[0]->text(), "1h 59m");
    EXPECT_EQ(w.remaining[1]->text(), "Not Active");
    EXPECT_TRUE(w.activeMarkers[0]->activeSelf());
    EXPECT_EQ(w.viewPercents[0]->text(), "%10");
    EXPECT_FALSE(w.kralMesajGonder->sceneObject().activeSelf()) << "messages are the king's";

    // The panel goes by this flag alone: the click on tab 2 that was refused above now opens it,
    // though KING_SETTINGS was never touched in this test.
    me.King = 1;
    Click(*w.tabButtons[2]);
    ASSERT_EQ(w.simdiEkran, 2);
    Frames(6);
    EXPECT_FALSE(w.buyButtons[0]->interactable()) << "a running rule cannot be bought";
    Drag(*w.settingSliders[1], 0.1f);
    // The value is read back from the slider, so percent, price and command are checked against
    // each other. A value of 10 would show %10 and 50,000,000 and send "10, dropEvent".
    const int64_t drop = static_cast<int64_t>(w.settingSliders[1]->value());
    ASSERT_GT(drop, 1);
    EXPECT_EQ(w.settingPercents[1]->text(), "%" + std::to_string(drop));
    EXPECT_EQ(w.prices[1]->text(), GroupedDigits(drop * 5000000));
    Click(*w.buyButtons[1]);
    EXPECT_EQ(Calls(me, "CmdSetKingSetting(" + std::to_string(drop) + ", dropEvent)"), 1);

    Click(*w.tabButtons[3]);
    Type(*w.playerName, "Bob");
    // Zero, a text that is no number, and one more than the largest 32-bit integer: the panel
    // sends nothing for them. The count below uses the bare command name, so it would catch a gift
    // with other arguments too.
    for (const char* bad : {"0", "12a", "2147483648"}) {
        Type(*w.hediyeMiktari, bad);
        Click(*w.giftButton);
    }
    EXPECT_EQ(Calls(me, "CmdSendKingGiftToPlayer("), 0);
    Type(*w.hediyeMiktari, "1000");
    Click(*w.giftButton);
    EXPECT_EQ(Calls(me, "CmdSendKingGiftToPlayer(Bob, 1000)"), 1);
    Click(*w.bossButton);
    EXPECT_EQ(Calls(me, "CmdSpawnKingBoss(Arthur)"), 1);

    Click(*w.tabButtons[4]);
    EXPECT_EQ(Calls(me, "CmdRequestKingMessages()"), 1);
    // A line that is a text key is shown translated, other text as it is, and the lines beyond the
    // list are blank.
    w.ShowKingMessages({"one", "has_send_gift_to"});
    auto lines = w.MessageBase->transform().children();
    EXPECT_EQ(lines[0]->sceneObject().GetComponent<UIText>()->text(), "one");
    EXPECT_EQ(lines[1]->sceneObject().GetComponent<UIText>()->text(), "has sent a gift to");
    EXPECT_EQ(lines[2]->sceneObject().GetComponent<UIText>()->text(), "");
    Frames(6);
    Type(*w.kralMesajGonder, "hear me");
    Click(*w.messageButton);
    EXPECT_EQ(Calls(me, "CmdAddKingMessageToLogs(Arthur: hear me (01.06.2030 10:00))"), 1);
    EXPECT_EQ(w.kralMesajGonder->text(), "");
    EXPECT_EQ(Calls(me, "CmdRequestKingMessages()"), 2);
}

TEST_P(Panels, NoticeBoardAndTopListFromTheWebApi) {
    Player& me = Stored("Reader");
    local_ = &me;
    testhttp::TestHttpServer web(false);
    WebApi::Current().host = web.Host();
    WebApi::Current().plainHttp = true;
    // The reply opens with a UTF-8 byte order mark, which must not end up in the first king's
    // name. The literal is split because the A of Arthur is a hex digit and would be read as part
    // of the \xBF escape.
    web.Reply("GET", "/kingNotice.php", 200, "\xEF\xBB\xBF" "Arthur/Grom/Taxes are low/War!");
    // Each row is number/name/nation. Nation 2 goes to the ork list; 1 and also 0 go to the nord
    // list, as Nobody shows.
    web.Reply("GET", "/playersListClient.php", 200, "60/Arthur/1|55/Grom/2|40/Nobody/0|");
    KingsNotice& notice = KingsNotice::Create(canvas_->transform());
    ASSERT_TRUE(Until([&] { return !notice.VazezNotice->text().empty(); }));
    EXPECT_EQ(notice.humanKingName->text(), "Arthur");
    EXPECT_EQ(notice.vazezKingName->text(), "Grom");
    EXPECT_EQ(notice.HumanNotice->text(), "Taxes are low");
    // The web API down: the board keeps its texts.
    web.Reply("GET", "/kingNotice.php", 503, "down");
    notice.Start();
    // RequestCount runs over both pages: two notices here, then the list requests as 3, 4 and 5.
    // It tells only that the server got the request, so 20 more frames let the panel handle the
    // reply before the texts are checked.
    ASSERT_TRUE(Until([&] { return web.RequestCount() >= 2; }));
    Frames(20);
    EXPECT_EQ(notice.VazezNotice->text(), "War!");

    KnightsList& list = KnightsList::Create(canvas_->transform());
    list.ShowList();
    EXPECT_TRUE(list.list->activeSelf());
    ASSERT_TRUE(Until([&] { return !list.Rows(*list.orkTransform).empty(); }));
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(list.Rows(*list.nordTransform), (Rows{{"60", "Arthur"}, {"40", "Nobody"}}));
    EXPECT_EQ(list.Rows(*list.orkTransform), (Rows{{"55", "Grom"}}));
    // An empty reply and a failing one leave the rows as they were.
    web.Reply("GET", "/playersListClient.php", 200, "");
    list.ShowList();
    ASSERT_TRUE(Until([&] { return web.RequestCount() >= 4; }));
    Frames(20);
    web.Reply("GET", "/playersListClient.php", 500, "down");
    list.ShowList();
    ASSERT_TRUE(Until([&] { return web.RequestCount() >= 5; }));
    Frames(20);
    EXPECT_EQ(list.Rows(*list.nordTransform).size(), 2u);
}

// Runs on SQLite alone, so the base SetUp never skips. A skip there returns only from the base
// function, and Panels::SetUp would carry on without a scene.
INSTANTIATE_TEST_SUITE_P(Drivers, Panels, ::testing::Values(sql::Dialect::SQLite), DialectName);

}  // namespace
