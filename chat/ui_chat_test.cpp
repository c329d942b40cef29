// The chat panel as a person works it: the input and its Enter key, the tabs, clicking lines, the
// bounded lists and the full-screen list.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "chat/chat_presentation.h"
#include "chat/chat_test_fixture.h"
#include "chat/ui_chat.h"
#include "foundation/utils.h"
#include "platform/input/input.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/pm_manager.h"

namespace {

using json = nlohmann::json;

// Lists the names of the open private message windows, so a test can compare them as a whole.
std::vector<std::string> Windows(const PMManager& pm) {
    std::vector<std::string> out;
    for (const auto& [name, w] : pm.PMs) out.push_back(name);
    return out;
}

// Describes an object with a RectTransform of the given place and size, followed by any extra
// components. Positions are offsets from the parent's centre in this scene, which is what the
// click points below rely on.
json Widget(const std::string& name, Vector2 pos, Vector2 size, json extra = json::array(), json children = json::array()) {
    json comps = {{{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}}};
    for (auto& c : extra) comps.push_back(c);
    return {{"name", name}, {"components", comps}, {"children", children}};
}

// Builds the panel on a 1920 by 1080 screen and works it through simulated input. Panel fills the
// screen, so a widget at offset (x, y) is clicked at (960 + x, 540 + y). SetUp leaves a local
// player, a bound input and a closed full-screen list.
class ChatPanel : public ChatScene {
protected:
    void SetUp() override {
        ChatScene::SetUp();
        NetSide::serverActive = false;
        NetSide::clientActive = true;
        Input::ResetForTests();
        Screen::ResetForTests();
        Screen::SetSize(1920, 1080);
        EventSystem::ResetForTests();
        RegisterUIComponents();
        json image = {{{"type", "Image"}}};
        json tabs = json::array();
        const char* names[] = {"Normal", "Shout", "Party", "Clan", "Global"};
        // The tabs stand at x offsets -400, -200, 0, 200 and 400, in channel order. Captions are
        // not raycast targets, so they do not take clicks meant for the buttons.
        for (int i = 0; i < 5; ++i)
            tabs.push_back(Widget(names[i], {-400.0f + 200 * i, -380}, {150, 50}, {{{"type", "Image"}}, {{"type", "Button"}}},
                                  {Widget(std::string("Mark") + names[i], {0, 0}, {10, 10}),
                                   Widget(std::string("Caption") + names[i], {0, 0}, {10, 10}, {{{"type", "Text"}, {"raycastTarget", false}}})}));
        // No entry templates are set, so MakeEntry builds each line itself, and keepHistory takes
        // its default of 50.
        json panelJson = {
            {"type", "UIChat"}, {"panel", "Panel"}, {"messageInput", "Panel/Input"}, {"content", "Panel/CompactScreen/Compact"},
            {"ChatScreen", "Panel/CompactScreen"}, {"ChatScreenFull", "Panel/FullScreen"}, {"contentFull", "Panel/FullScreen/Full"},
            {"ShowChat", "Panel/ShowChat"}, {"NormalChat", "Panel/Normal"}, {"ShoutChat", "Panel/Shout"},
            {"PartyChat", "Panel/Party"}, {"ClanChat", "Panel/Clan"}, {"GlobalChat", "Panel/Global"},
            {"UIActive", {"Panel/Normal/MarkNormal", "Panel/Shout/MarkShout", "Panel/Party/MarkParty", "Panel/Clan/MarkClan", "Panel/Global/MarkGlobal"}},
            {"UITextActive", {"Panel/Normal/CaptionNormal", "Panel/Shout/CaptionShout", "Panel/Party/CaptionParty", "Panel/Clan/CaptionClan", "Panel/Global/CaptionGlobal"}}};
        json panelChildren = tabs;
        panelChildren.push_back(Widget("Input", {0, -460}, {800, 60}, {{{"type", "Image"}}, {{"type", "InputField"}}}));
        panelChildren.push_back(Widget("CompactScreen", {-500, 0}, {600, 40}, json::array(), {Widget("Compact", {0, 0}, {600, 40})}));
        panelChildren.push_back(Widget("FullScreen", {500, 0}, {600, 40}, json::array(), {Widget("Full", {0, 0}, {600, 40})}));
        panelChildren.push_back(Widget("ShowChat", {0, 300}, {50, 50}));
        SceneObject& canvas = Scene::CreateFromJson(
            {{"name", "Canvas"},
             {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}},
             {"children", {{{"name", "ChatUI"}, {"components", {{{"type", "RectTransform"}}, panelJson}},
                            {"children", {Widget("Panel", {0, 0}, {1920, 1080}, json::array(), panelChildren)}}}}}});
        ui = canvas.GetComponentInChildren<UIChat>();
        SceneObject& pmo = SceneObject::Create("PM");
        pmo.SetTag("PMManager");
        pm = &pmo.AddComponent<PMManager>();
        SceneObject& slot = SceneObject::Create("PMSlot", &pmo.transform());
        slot.SetActive(false);
        pm->pmSlot = Handle<SceneObject>(&slot);
        me = &MakeChatter("Me");
        // Set before the frames below, since Update returns early without a local player.
        Utils::ClientLocalPlayerHook() = [this] { return me; };
        // UIChat::Update skips its first 19 calls. The 20th finds the player and Chat, sets the
        // input limit and binds the submit listener, which the tests depend on.
        for (int i = 0; i < 20; ++i) Frame();
        // While the full screen is active AddMessage skips the compact list, so it has to be
        // closed for the tests that click or count compact lines.
        ui->panel.Get()->transform().Find("FullScreen")->sceneObject().SetActive(false);
    }
    void TearDown() override {
        // The hook captures the fixture and must not stay set after the test.
        Utils::ClientLocalPlayerHook() = nullptr;
        ChatScene::TearDown();
    }
    static void Frame() { FrameLoop::Step(0.02); }
    // Press and release each get their own frame, so the UI sees the button go down and come up as
    // two separate states.
    static void Click(Vector2 p) {
        Input::SetMousePosition(p);
        Input::PressMouseButton(0);
        Frame();
        Input::ReleaseMouseButton(0);
        Frame();
    }
    InputField& input() { return *ui->messageInput.Get(); }

    UIChat* ui = nullptr;
    PMManager* pm = nullptr;
    Player* me = nullptr;
};

TEST_F(ChatPanel, TypingAndEnterSubmitOnceAndLeaveTheFocus) {
    ASSERT_TRUE(ui->panel.Get()->activeSelf()) << "shown while a local player exists";
    // Enter puts the focus in the input; typing and Enter end the edit.
    Input::PressKey("Return");
    Frame();
    Input::ReleaseKey("Return");
    ASSERT_TRUE(input().isFocused());
    Input::TypeText("hello there");
    Frame();
    EXPECT_EQ(input().text(), "hello there");
    Input::PressKey("Return");
    // Enter ends the edit and calls Submit, which sets eatActivation. Update then ignores that
    // same key press once.
    Frame();
    EXPECT_FALSE(input().isFocused()) << "the Enter that submitted does not focus the input again";
    EXPECT_EQ(input().text(), "") << "the chat kept nothing in the input (not connected here)";
    // Return is still held here. eatActivation has been used up, so this frame shows that a held
    // key does not count as a new press.
    Frame();
    EXPECT_FALSE(input().isFocused());
    Input::ReleaseKey("Return");
    Frame();
    Input::PressKey("Return");
    Frame();
    EXPECT_TRUE(input().isFocused()) << "a new Enter focuses it";
}

TEST_F(ChatPanel, InputLimitFollowsTheChatExceptForAGameMaster) {
    // The 700 is the chat's maxLength, copied into the input by Update during SetUp.
    EXPECT_EQ(input().characterLimit(), 700);
    me->GM = 2;
    // Update already wrote 700 and does not touch the limit at GM 2, so the test clears it by
    // hand. The frame that follows would write 700 again for another player.
    input().SetCharacterLimit(0);
    Frame();
    // The input's centre is 460 below the middle of the screen, at y 80.
    Click({960, 540 - 460});
    Input::TypeText(std::string(750, 'g'));
    Frame();
    EXPECT_EQ(input().text().size(), 750u) << "a GM of level 2 types past 700";
}

TEST_F(ChatPanel, TabsChooseTheChannel) {
    // Party is the third tab, at x offset 0, and so channel 2.
    Click({960, 540 - 380});  // Party
    EXPECT_EQ(ui->SimdikiKanal, 2);
    // The panel and the player's Chat each keep the channel, and the click has to change both.
    EXPECT_EQ(ChatOf(*me).SimdikiKanal, 2);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ui->UIActive[static_cast<size_t>(i)].Get()->activeSelf(), i == 2) << i;
        EXPECT_EQ(ui->UITextActive[static_cast<size_t>(i)].Get()->bold(), i == 2) << i;
    }
    Click({960 - 400, 540 - 380});  // Normal
    EXPECT_EQ(ChatOf(*me).SimdikiKanal, 0);
}

TEST_F(ChatPanel, ClickingALineRepliesAndANoticeOpensNoWindow) {
    ChatOf(*me).TargetMsgParty("Ayla", "come here");
    // An entry fills the whole list rectangle and the newest lies on top, so a click at the list's
    // centre reaches the latest line.
    Click({960 - 500, 540});  // the compact list's newest line
    EXPECT_EQ(input().text(), "@ Ayla ");
    EXPECT_TRUE(input().isFocused());
    // The caret moves 0.1 seconds after the click, so the step has to be longer than that.
    FrameLoop::Step(0.2);
    // "@ Ayla " has seven characters including the last space, so 7 is the end of the text.
    EXPECT_EQ(input().caretPosition(), 7);
    // The click that filled the input also ran the entry's button, which opened the window for the
    // sender.
    EXPECT_EQ(Windows(*pm), std::vector<std::string>{"Ayla"});

    // Emptied first, so that text found after the next click could only come from the notice.
    input().SetText("");
    ChatOf(*me).TargetMsgInfo("maintenance");
    Click({960 - 500, 540});
    EXPECT_EQ(Windows(*pm), std::vector<std::string>{"Ayla"}) << "a notice has no sender";
    EXPECT_EQ(input().text(), "");
}

TEST_F(ChatPanel, ListsAreBoundedAndTheCompactListFades) {
    // Trimming happens before a line is added, so the 50th line finds 49 and nothing is removed.
    for (int i = 0; i < 50; ++i) ui->AddMessage(ChatMessage{"A", "", "line " + std::to_string(i), "", {}});
    EXPECT_EQ(ui->FullCount(), 50u);
    // This line finds 50 in each list: 25 go, 25 stay, and the new one makes 26.
    ui->AddMessage(ChatMessage{"A", "", "line 50", "", {}});
    EXPECT_EQ(ui->FullCount(), 26u) << "the 25 oldest went";
    EXPECT_EQ(ui->CompactCount(), 26u) << "the compact list is bounded the same way";
    EXPECT_TRUE(ui->ChatScreen.Get()->activeSelf());
    // One step passes both the fade start at 5 seconds and the hiding time at 6.
    FrameLoop::Step(6.1);
    Frame();
    EXPECT_FALSE(ui->ChatScreen.Get()->activeSelf()) << "hidden 6 s after the last line";
    EXPECT_TRUE(ui->ShowChat.Get()->activeSelf());

    // With the full-screen list open, lines reach only it and do not restart the fade.
    ui->ChatScreenFull.Get()->SetActive(true);
    // The full list grows from 26 to 27, below the limit, so nothing is trimmed. The compact list
    // and its hidden screen must stay as they were.
    ui->AddMessage(ChatMessage{"B", "", "while full", "", {}});
    EXPECT_EQ(ui->FullCount(), 27u);
    EXPECT_EQ(ui->CompactCount(), 26u);
    EXPECT_FALSE(ui->ChatScreen.Get()->activeSelf());
}

TEST(ChatFilterTest, WordListAndHelpers) {
    // Drops a list loaded earlier, so the words below come from a fresh load and split.
    ChatFilter::ResetForTests();
    const auto& words = ChatFilter::KufurFiltresi();
    ASSERT_FALSE(words.empty());
    // A dash left inside a word would mean the text was not split at every separator.
    for (const std::string& w : words) EXPECT_EQ(w.find('-'), std::string::npos);
    EXPECT_EQ(ChatFilter::SafeText("as <said>"), "as <said>");
    EXPECT_EQ(ChatFilter::NumberStar(3), "***");
    EXPECT_EQ(ChatFilter::NumberStar(0), "");
    EXPECT_EQ(ChatFilter::RandomString(9).size(), 9u);
}

}  // namespace
