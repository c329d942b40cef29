// The fair-play checks as the server and the client run them on the manual clock.
#include "moderation/fair_play.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/utils.h"
#include "moderation/detectors.h"
#include "moderation/moderation_test_fixture.h"
#include "platform/input/input.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/widgets.h"
#include "world/quests/player_quests.h"

namespace {

using json = nlohmann::json;

class FairPlayTest : public ModerationTest {
protected:
    // Counts the log rows of one kind; the kind is stored in the column yol.
    int64_t Rows(const std::string& kind) {
        return Database::ExecuteScalar("SELECT count(*) FROM logs WHERE yol=@k", {{"@k", kind}})->AsInt64();
    }
    // Writes the synced field directly, so a test can put a player in a state without playing
    // through the trade or stall that leads to it.
    static void SetState(Player& p, StateEnum s) { p.fastSync->state = static_cast<int32_t>(s); }
    static int32_t Held(Player& p, const std::string& name) { return p.InventoryCountWithName(name); }
};

// Reports at a fixed period: the report numbers that raise a flag, and the ones that bring
// the log line and the audit row.
TEST_F(FairPlayTest, SpeedCheckFlagsFastWindowsAndNoticesEveryFourth) {
    struct Case {
        float period;
        int reports;
        std::vector<int> flaggedAt;
        int notices;
    };
    // At 4.5 s the sixth report closes the first window and each fifth one after it closes
    // another, so 21 reports give four flags and one notice. The means of 5.0 and 5.4 stay above
    // the 4.6 limit.
    const Case cases[] = {
        {4.5f, 21, {6, 11, 16, 21}, 1},
        {5.0f, 40, {}, 0},
        {5.4f, 40, {}, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own character, such as Runner45 with account racc45, so no window or
        // flag count carries over from the case before.
        Player& p = Stored("Runner" + std::to_string(static_cast<int>(c.period * 10)), "racc" + std::to_string(static_cast<int>(c.period * 10)));
        CallTrace::Clear();
        std::vector<int> flagged;
        int flags = 0;
        // The table may already hold rows from an earlier case, so the check below compares the
        // difference.
        const int64_t rowsBefore = Rows("SPEEDHACK");
        for (int i = 1; i <= c.reports; ++i) {
            // The clock moves before the report, so the first one arrives at a time above zero;
            // zero would read as a window not yet begun.
            FrameLoop::Step(c.period);
            const int before = p.SpeedHackLog;
            FairPlay::CmdControlTime(p);
            // Any change counts as a flag, not just a rise: the count goes 0, 1, 2, 3, and the
            // fourth flag puts it back to 0 as it sends the notice.
            if (p.SpeedHackLog != before) {
                flagged.push_back(i);
                ++flags;
            }
        }
        EXPECT_EQ(flagged.size() > 0 ? flagged : std::vector<int>{}, c.flaggedAt) << c.period;
        EXPECT_EQ(Rows("SPEEDHACK") - rowsBefore, c.notices) << c.period;
        // The row names the character both as giver and as receiver.
        EXPECT_EQ(Database::ExecuteScalar("SELECT count(*) FROM logs WHERE yol='SPEEDHACK' AND kim=@n AND kime=@n",
                                          {{"@n", p.entityName()}})->AsInt64(),
                  c.notices)
            << c.period;
        EXPECT_EQ(CallTrace::Count(p.entityName(), "TargetAddLogOnlyMessage(SpeedHack Detected!"), c.notices)
            << c.period;
        // The speed check logs and notifies but does not ban, even after four flags.
        EXPECT_FALSE(Banned(p.account));
    }
}

TEST_F(FairPlayTest, ItemAddTrapBansUnlessTradingOrAtAStall) {
    Player& p = Stored("Tricky", "tracc");
    const int32_t before = Held(p, "potion_health");
    // The refused state comes first, while the account is still unbanned; after the ban below,
    // this case could no longer be told apart.
    SetState(p, StateEnum::TRADING);
    FairPlay::CmdItemAdd(p);
    EXPECT_FALSE(Banned("tracc"));
    SetState(p, StateEnum::IDLE);
    FairPlay::CmdItemAdd(p);
    EXPECT_TRUE(Banned("tracc"));
    EXPECT_EQ(Held(p, "potion_health"), before);
    EXPECT_FALSE(Sent("").empty());
    bool notice = false;
    // Searches for the sentence inside each sent message, so whatever the chat puts around the
    // text does not matter.
    for (const std::string& s : Sent())
        if (s.find("System has banned Tricky") != std::string::npos) notice = true;
    EXPECT_TRUE(notice);
}

TEST_F(FairPlayTest, ReleaseFromJailTakesEverySymbolStackAndWaitsForJailQuests) {
    Player& p = Stored("Inmate", "iacc");
    Gm("jail Inmate");
    ASSERT_TRUE(Database::IsPlayerInJail("Inmate"));
    // Gives three of the four symbols, so the first request must be refused.
    for (int n = 1; n <= 3; ++n) Gm("giveitem Inmate gorev_JailSymbol" + std::to_string(n) + " 1");
    CallTrace::Clear();
    FairPlay::CmdExitFromJail(p);
    EXPECT_EQ(CallTrace::Count("Inmate", "TargetShowPopupMessage(finish_quests_and_get_symbols"), 1);
    EXPECT_EQ(Held(p, "gorev_JailSymbol1"), 1) << "nothing is taken while one symbol is missing";

    // Two stacks of the fourth symbol: both go.
    Gm("giveitem Inmate gorev_JailSymbol4 1");
    Gm("giveitem Inmate sword_warrior 1");
    int32_t second = -1;
    // Finds the first empty slot among the first 28, which will hold the second stack.
    for (size_t i = 0; i < 28; ++i)
        if (p.onlyOwnerSync->inventory[i].amount == 0) {
            second = static_cast<int32_t>(i);
            break;
        }
    ASSERT_GE(second, 0);
    for (size_t i = 0; i < 28; ++i)
        if (p.onlyOwnerSync->inventory[i].amount > 0 && p.onlyOwnerSync->inventory[i].item.name() == "gorev_JailSymbol4") {
            // Copies the whole slot, giving two stacks of one. A release that stopped at the first
            // match would leave one behind.
            p.onlyOwnerSync->inventory.Set(static_cast<size_t>(second), p.onlyOwnerSync->inventory[i]);
            break;
        }
    ASSERT_EQ(Held(p, "gorev_JailSymbol4"), 2);
    // An accepted jail quest holds the release until it is gone.
    const ScriptableQuest* q = PlayerQuests::Definition("quest_Jail_symbol1");
    ASSERT_NE(q, nullptr);
    // Added straight to the quest list, so the release finds a quest with "Jail" in its name
    // without the player having to accept it.
    p.onlyOwnerSync->quests.Add(Quest(*q));
    // Any value other than 0 would do; it makes the reset to zone 0 visible at the end.
    p.zone = 7;

    CallTrace::Clear();
    FairPlay::CmdExitFromJail(p);
    EXPECT_EQ(CallTrace::Count("Inmate", "TargetShowPopupMessage(please_wait"), 1);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(Held(p, "gorev_JailSymbol" + std::to_string(n)), 0) << n;
    // The sword is the bystander: items other than the symbols must survive the removal.
    EXPECT_EQ(Held(p, "sword_warrior"), 1);
    // Half a second is less than the routine's one-second waits, so the character cannot be out
    // yet.
    FrameLoop::Step(0.5);
    EXPECT_TRUE(PlayerQuests::HasQuest(p, "quest_Jail_symbol1"));
    EXPECT_TRUE(Database::IsPlayerInJail("Inmate")) << "still jailed while the quest is cancelled";
    // Four more seconds cover the once-a-second poll for the quest and the closing one-second
    // wait.
    for (int i = 0; i < 8; ++i) FrameLoop::Step(0.5);
    EXPECT_FALSE(PlayerQuests::HasQuest(p, "quest_Jail_symbol1"));
    EXPECT_FALSE(Database::IsPlayerInJail("Inmate"));
    EXPECT_EQ(p.zone, 0);
}

TEST_F(FairPlayTest, OnlyAJailedCharacterIsReleased) {
    Player& p = Stored("Free", "facc");
    // Holding all four symbols leaves the missing jail entry as the only reason for a refusal.
    for (int n = 1; n <= 4; ++n) Gm("giveitem Free gorev_JailSymbol" + std::to_string(n) + " 1");
    p.zone = 3;
    FairPlay::CmdExitFromJail(p);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(Held(p, "gorev_JailSymbol" + std::to_string(n)), 1) << n;
    // Three seconds is longer than the routine's closing wait, so a release started by mistake
    // would show up as zone 0.
    for (int i = 0; i < 6; ++i) FrameLoop::Step(0.5);
    EXPECT_EQ(p.zone, 3);
}

TEST_F(FairPlayTest, SendCaptchaReachesTheTargetOrEveryone) {
    Player& t = Stored("Suspect", "sacc");
    // A second character who must not receive the targeted captcha, but must receive the one sent
    // to all.
    Stored("Other", "oacc");
    gm_->SetTarget(&t);
    CallTrace::Clear();
    Gm("sendCaptcha");
    EXPECT_EQ(Receivers("TargetShowCaptchaManuel"), (std::vector<std::string>{"Suspect"}));
    CallTrace::Clear();
    Gm("sendCaptchaAll 1");
    // Two of the receivers are created in this test; the third comes from the fixture.
    EXPECT_EQ(Receivers("TargetShowCaptchaManuel").size(), 3u);
}

using UiTest::Widget;

// The client's detectors and panels, driven by touches, clicks and typing.
class DetectorPanels : public ChatScene {
protected:
    void SetUp() override {
        ChatScene::SetUp();
        // The base fixture is set up first, then the process is switched to the client side, where
        // the detectors run.
        NetSide::serverActive = false;
        NetSide::clientActive = true;
        UiTest::FreshScreen();
        // Must come before the scene is built, because the JSON below names the detector types.
        RegisterDetectorComponents();
        // Labels, and the slider's target, take no raycasts, so they do not catch pointer events
        // meant for the buttons and the handle.
        json text = {{{"type", "Text"}, {"raycastTarget", false}}};
        // Both protections are switched on, since one test drives the skill press count and the
        // touch spot count in turn.
        json macro = {{"type", "MacroDetector"}, {"Koruma1", true}, {"Koruma2", true},
                      {"CaptchaScreen", "Captcha"}, {"CaptchaRemaintime", "Captcha/Remain"},
                      {"Sayi1Text", "Captcha/Sayi1"}, {"Sayi2Text", "Captcha/Sayi2"},
                      {"CaptchaInput", "Captcha/Answer"}, {"CaptchaButton", "Captcha/Ok"}};
        // The sum question is 4 + 5, so the answer the panel accepts is 9.
        json acd = {{"type", "AutoClickDetector"}, {"first", 4}, {"second", 5},
                    {"BotVerifaction", "Verify"}, {"BotVerifactionBlock", "Block"}, {"buton1", "Verify/Handle"}};
        SceneObject& canvas = Scene::CreateFromJson(
            {{"name", "Canvas"},
             {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}, macro, acd}},
             {"children",
              {Widget("Captcha", {0, 0}, {800, 600}, json::array(),
                      {Widget("Remain", {0, 200}, {400, 40}, text), Widget("Sayi1", {-100, 100}, {40, 40}, text),
                       Widget("Sayi2", {100, 100}, {40, 40}, text),
                       Widget("Answer", {0, 0}, {300, 60}, {{{"type", "Image"}}, {{"type", "InputField"}}}),
                       Widget("Ok", {0, -150}, {200, 60}, {{{"type", "Image"}}, {{"type", "Button"}}})}),
               Widget("Verify", {0, 0}, {1000, 300}, {{{"type", "Image"}}},
                      {Widget("Handle", {-400, 0}, {80, 80}, {{{"type", "Image"}}, {{"type", "AutoClickSlider"}}}),
                       Widget("Target", {400, 0}, {80, 80}, text)}),
               Widget("Block", {0, 0}, {100, 100})}}});
        detector = canvas.GetComponent<MacroDetector>();
        clicks = canvas.GetComponent<AutoClickDetector>();
        canvas.transform().Find("Captcha")->sceneObject().SetActive(false);
        canvas.transform().Find("Block")->sceneObject().SetActive(false);
        SceneObject& handle = canvas.transform().Find("Verify/Handle")->sceneObject();
        slider = handle.GetComponent<AutoClickSlider>();
        // The slider gets its target and its detector by hand, as the JSON entry gives only its
        // type.
        slider->targetArea = Handle<SceneObject>(&canvas.transform().Find("Verify/Target")->sceneObject());
        slider->acd = Handle<AutoClickDetector>(clicks);
        // Hidden from the start, so a test that later finds the panel active knows the detector
        // opened it.
        canvas.transform().Find("Verify")->sceneObject().SetActive(false);
        me = &MakeChatter("Me");
        me->scripts->isMacroDetectorActive = true;
        Utils::ClientLocalPlayerHook() = [this] { return me; };
        // Twenty frames of 0.02 s make 0.4 s, longer than the 0.3 s check period, so the tests
        // start with the detectors already running.
        for (int i = 0; i < 20; ++i) Frame();
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be cleared before the fixture is destroyed.
        Utils::ClientLocalPlayerHook() = nullptr;
        ChatScene::TearDown();
    }
    static void Frame(double dt = 0.02) { FrameLoop::Step(dt); }
    static void Click(Vector2 p) { UiTest::Click(p); }
    // Answers the way a player does, by filling the field and clicking Ok. The screen centre is
    // (960, 540) and the button sits 150 below it, so the click lands at y 390.
    void Answer(const std::string& text) {
        detector->CaptchaInput.Get()->SetText(text);
        Click({960, 540 - 150});
    }
    bool CaptchaShown() const { return detector->CaptchaScreen.Get()->activeSelf(); }

    MacroDetector* detector = nullptr;
    AutoClickDetector* clicks = nullptr;
    AutoClickSlider* slider = nullptr;
    Player* me = nullptr;
};

TEST_F(DetectorPanels, CaptchaAcceptsOnlyTheExactSumAndWrongAnswersShortenTheDeadline) {
    detector->ShowCaptchaManuel(false);
    ASSERT_TRUE(CaptchaShown());
    // Replaces the random numbers with a known sum of 20, which the wrong answers below are built
    // around.
    detector->Sayi1 = 7;
    detector->Sayi2 = 13;
    const float deadline = detector->CaptchaActivationTime;
    // The first three would all parse to 20, so they fail only if the answer must match the digits
    // exactly.
    for (const char* wrong : {" 20", "020", "+20", "21"}) Answer(wrong);
    // Each wrong answer takes 3 s off the deadline, so four of them take 12, and the captcha stays
    // open.
    EXPECT_FLOAT_EQ(detector->CaptchaActivationTime, deadline - 12.0f);
    EXPECT_TRUE(detector->CaptchaActive);
    // A count other than zero, so the reset after the right answer can be seen.
    detector->Koruma1Katsayi = 50;
    Answer("20");
    EXPECT_FALSE(detector->CaptchaActive);
    EXPECT_FALSE(CaptchaShown());
    EXPECT_EQ(detector->Koruma1Katsayi, 0);
}

TEST_F(DetectorPanels, CountdownShowsTheWholeSecondsLeft) {
    detector->ShowCaptchaManuel(true);
    EXPECT_TRUE(detector->ManuelCaptchaControl);
    // Both ends of the range 1 to 20 are allowed for the number.
    EXPECT_GE(detector->Sayi1, 1);
    EXPECT_LE(detector->Sayi1, 20);
    // After 10.35 s of the 40, 29.65 s are left, which must show as 29. The second frame is longer
    // than the 0.3 s check period, so the text is refreshed.
    Frame(10.0);
    Frame(0.35);
    const std::string shown = detector->CaptchaRemaintime.Get()->text();
    // The placeholder must have been replaced by the number.
    EXPECT_EQ(shown.find("(saniye)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("29"), std::string::npos) << shown;
}

TEST_F(DetectorPanels, SkillPressesAndTouchSpotsRaiseTheCaptchaPastTheirLimits) {
    for (int i = 0; i < 400; ++i) detector->CountSkillPress();
    Frame(0.35);
    EXPECT_FALSE(detector->CaptchaActive) << "400 presses are allowed";
    // The limit itself is still allowed; press 401 is the first to raise the captcha.
    detector->CountSkillPress();
    Frame(0.35);
    EXPECT_TRUE(detector->CaptchaActive);
    // Solving the captcha closes it, so the touch half of the test begins without one.
    Answer(std::to_string(detector->Sayi1 + detector->Sayi2));
    ASSERT_FALSE(detector->CaptchaActive);

    // The first touch on a spot is recorded; 120 touches on seen spots are allowed.
    auto touch = [](Vector2 at) {
        // One frame with a new touch and one without, so every call counts as a separate touch
        // start.
        Input::SetTouches({Touch{0, at, {}, TouchPhase::Began}});
        Frame();
        Input::SetTouches({});
        Frame();
    };
    touch({100, 100});
    // 120 touches of two 0.02 s frames take 4.8 s, well short of the 120 s reset period. The
    // earlier single touch only records the spot.
    for (int i = 0; i < 120; ++i) touch({100, 100});
    Frame(0.35);
    EXPECT_FALSE(detector->CaptchaActive);
    touch({100, 100});
    Frame(0.35);
    EXPECT_TRUE(detector->CaptchaActive);
    // A captcha raised by the detector itself leaves the ban flag off.
    EXPECT_FALSE(detector->ManuelCaptchaControl);
}

TEST_F(DetectorPanels, RepeatedTapIntervalsOpenTheSliderPanelWhichTheHandleUnlocks) {
    SceneObject& verify = *clicks->BotVerifaction.Get();
    // Three taps give only two intervals, one short of the three repeats needed. These times and
    // the interval 0.5 are exact in binary floating point, so the repeated intervals are equal.
    for (float t : {1.0f, 1.5f, 2.0f}) clicks->Tap(t);
    EXPECT_FALSE(verify.activeSelf()) << "the interval 0.5 twice is no detection";
    clicks->Tap(2.5f);
    EXPECT_TRUE(verify.activeSelf());
    // Detection empties the tap list, so old taps do not count towards the next one.
    EXPECT_TRUE(clicks->ClickListTime.empty());

    // Dragging the handle part of the way and letting go puts it back.
    const Vector2 start{960 - 400, 540};
    // The handle sits 400 left of the centre, which is x 560 on the screen. The press gets its own
    // frame, since the drag is measured from the positions stored at press.
    Input::SetMousePosition(start);
    Input::PressMouseButton(0);
    Frame();
    Input::SetMousePosition({start.x + 300, start.y});
    Frame();
    // The handle follows the pointer: -400 plus 300 is -100, still far from the target at 400.
    EXPECT_NEAR(slider->GetComponent<RectTransform>()->anchoredPosition().x, -100, 1.0);
    Input::ReleaseMouseButton(0);
    Frame();
    EXPECT_NEAR(slider->GetComponent<RectTransform>()->anchoredPosition().x, -400, 1.0);
    EXPECT_TRUE(verify.activeSelf());
    // All the way onto the target unlocks the panel.
    Input::SetMousePosition(start);
    Input::PressMouseButton(0);
    Frame();
    // Moves the handle to 395, five short of the target's centre, so the unlock does not need an
    // exact hit.
    Input::SetMousePosition({start.x + 795, start.y});
    Frame();
    Input::ReleaseMouseButton(0);
    Frame();
    EXPECT_FALSE(verify.activeSelf());
}

TEST_F(DetectorPanels, VerificationSumAnswer) {
    // Opens the panel directly, without the taps that would normally lead to it.
    clicks->Detect();
    // The submit method takes whichever field it is given, so the captcha's input serves here.
    InputField& field = *detector->CaptchaInput.Get();
    field.SetText("10");
    clicks->BotVertificationSubmit(field);
    // A wrong number shows the block and clears the field.
    EXPECT_TRUE(clicks->BotVerifactionBlock.Get()->activeSelf());
    EXPECT_EQ(field.text(), "");
    field.SetText("nine");
    // Text that is not a number throws before the field is cleared, so the typed word is still
    // there afterwards.
    EXPECT_THROW(clicks->BotVertificationSubmit(field), std::exception);
    EXPECT_EQ(field.text(), "nine");
    field.SetText("9");
    clicks->BotVertificationSubmit(field);
    EXPECT_FALSE(clicks->BotVerifaction.Get()->activeSelf());
}

}  // namespace
