// The reward panels as a person sees and works them: the daily markers, the wheel's turn and
// the coupon preview.
#include "events/rewards/reward_panels.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "events/rewards/client_panel_scene.h"
#include "events/rewards/rewards.h"
#include "foundation/utils.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui_test_support.h"

namespace {

using json = nlohmann::json;
using UiTest::Widget;

// Fixture that builds small canvases from JSON and reads the panels back through their scene
// objects. RegisterRewardPanels must run before a canvas is built, because the JSON names the
// panel components by type.
class RewardPanels : public ClientPanelScene {
protected:
    void SetUp() override {
        ClientPanelScene::SetUp();
        RegisterRewardPanels();
    }
    static json Text() { return {{{"type", "Text"}, {"raycastTarget", false}}}; }
    // A slot with the full set of children that DailyRewardsSlot looks up by name. The daily
    // window and the coupon preview both use it as their template.
    static json Slot(const std::string& name) {
        return Widget(name, {0, 0}, {100, 100}, {{{"type", "Image"}}, {{"type", "Button"}}, {{"type", "DailyRewardsSlot"}}},
                      {Widget("dayCount", {0, 0}, {10, 10}, Text()), Widget("amount", {0, 0}, {10, 10}, Text()),
                       Widget("ItemImage", {0, 0}, {10, 10}, {{{"type", "Image"}}}), Widget("claimed", {0, 0}, {1, 1}),
                       Widget("failed", {0, 0}, {1, 1}), Widget("waiting", {0, 0}, {1, 1}), Widget("todays", {0, 0}, {1, 1})});
    }
    // Builds the daily window with an empty GiftBase and one slot template. Template and window
    // are switched off after creation, so an open window in a test is the panel's own doing.
    DailyRewardsUI& Daily() {
        SceneObject& c = Scene::CreateFromJson(
            {{"name", "Canvas"},
             {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}},
                             {{"type", "DailyRewardsUI"}, {"GiftBase", "Window/Base"}, {"GiftSlot", "Window/Template"},
                              {"pencere", "Window"}}}},
             {"children", {Widget("Window", {0, 0}, {1000, 600}, json::array(),
                                  {Widget("Base", {0, 0}, {1000, 200}), Slot("Template")})}}});
        c.transform().Find("Window/Template")->sceneObject().SetActive(false);
        c.transform().Find("Window")->sceneObject().SetActive(false);
        return *c.GetComponent<DailyRewardsUI>();
    }
    // Reads activeSelf and not the state in the hierarchy, so markers can be checked even in the
    // cases where the window stays closed.
    static bool Marker(DailyRewardsUI& ui, size_t slot, const char* which) {
        DailyRewardsSlot* s = ui.slots.at(slot).Get();
        return s->sceneObject().transform().Find(which)->sceneObject().activeSelf();
    }
};

// Four rows of "item,amount,days|", the form DailyRewardText sends. The closing bar must not
// produce a fifth slot, which the size check below covers.
const char* kCycle = "potion_health,10,0|potion_mana,10,0|potion_health_big,5,0|scroll_upgrade,1,0|";

// Stage is the last one claimed and totalDays the days since then. With stage 1, slots 0 and 1 are
// claimed and slot 2 is next: it waits on day 0, is today's on day 1 and has failed on day 2. From
// day 3 the cycle starts over at slot 0, as CmdTakeDailyGiftRequest also has it.
TEST_F(RewardPanels, DailyMarkersFollowTheDaysSinceTheLastClaim) {
    struct Case {
        int32_t totalDays, stage;
        bool opens;
        std::vector<std::string> marks;  // per slot: c claimed, f failed, w waiting, t today
    };
    const Case cases[] = {
        {1, -1, true, {"t", "", "", ""}},         // a new account
        {0, 1, false, {"c", "c", "w", ""}},       // claimed today
        {1, 1, true, {"c", "c", "t", ""}},        // yesterday
        {2, 1, false, {"c", "c", "f", "f"}},      // a day missed
        {5, 2, true, {"t", "", "", ""}},          // a new cycle
    };
    // Each case gets its own canvas, since ShowDailyGifts changes markers and slots that a later
    // case would otherwise inherit.
    for (const Case& c : cases) {
        DailyRewardsUI& ui = Daily();
        ui.ShowDailyGifts(kCycle, c.totalDays, c.stage);
        ASSERT_EQ(ui.slots.size(), 4u);
        EXPECT_EQ(ui.pencere.Get()->activeSelf(), c.opens) << c.totalDays;
        for (size_t i = 0; i < 4; ++i) {
            std::string got;
            if (Marker(ui, i, "claimed")) got += "c";
            if (Marker(ui, i, "failed")) got += "f";
            if (Marker(ui, i, "waiting")) got += "w";
            if (Marker(ui, i, "todays")) got += "t";
            EXPECT_EQ(got, c.marks[i]) << "days " << c.totalDays << " slot " << i;
        }
        EXPECT_EQ(ui.slots[2].Get()->amount.Get()->text(), "5");
        // Removes this case's canvas and runs a frame before the next one is built under the same
        // name.
        Scene::Destroy(ui.sceneObject());
        FrameLoop::Step(0.02);
    }
}

// The server sends a stop angle somewhere inside the segment and the angle of its middle. The
// wheel has to end on the middle, whatever the stop was.
TEST_F(RewardPanels, TheWheelSettlesOnTheMiddleOfTheWonSegment) {
    json positions = json::array();
    for (int i = 0; i < 12; ++i)
        positions.push_back(Widget("P" + std::to_string(i), {0, 0}, {10, 10}, json::array(),
                                   {Widget("amount", {0, 0}, {10, 10}, Text()), Widget("ItemImage", {0, 0}, {10, 10}, {{{"type", "Image"}}})}));
    SceneObject& c = Scene::CreateFromJson(
        {{"name", "Canvas"},
         {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}},
                         {{"type", "CarkifelekUI"}, {"Cark", "Wheel"}, {"indicator", "Pointer"}, {"CarkItemsParent", "Wheel"},
                          {"WonItem", "Won"}, {"WonItemtext", "Won/Text"}, {"WonItemImage", "Won/Image"}, {"loading", "Loading"}}}},
         {"children", {Widget("Wheel", {0, 0}, {500, 500}, json::array(), positions), Widget("Pointer", {0, 300}, {10, 10}),
                       Widget("Won", {0, 0}, {100, 100}, json::array(),
                              {Widget("Text", {0, 0}, {10, 10}, Text()), Widget("Image", {0, 0}, {10, 10}, {{{"type", "Image"}}})}),
                       Widget("Loading", {0, 0}, {10, 10})}}});
    CarkifelekUI& ui = *c.GetComponent<CarkifelekUI>();
    c.transform().Find("Won")->sceneObject().SetActive(false);
    FrameLoop::Step(0.02);
    // Three gifts for twelve positions: Items holds as many entries as there are rows, not as many
    // as there are children.
    ui.ShowDailyGifts("potion_health,20,0|ka_necklace,1,7|" + std::string("potion_mana,20,0|") );
    ASSERT_EQ(ui.Items.size(), 3u);
    // A row with an expiry shows its days instead of its amount, so "1,7" reads "7d" and not "x1".
    EXPECT_EQ(ui.Items[1].Get()->amount.Get()->text(), "7d");
    ui.CarkCevirRequest();
    EXPECT_TRUE(ui.Released);
    ui.CarkCevirRequest();  // one request at a time
    // Three full turns and segment 1, which begins at 30 degrees: stop is 1080 + 52 = 1132, middle
    // is 1080 + 45 = 1125. These are numbers DrawSpin can produce for k = 1.
    ui.CarkCevir(1, 3 * 360 + 30 + 22, 3 * 360 + 45);
    // Bounded at 2000 steps of 0.02, forty simulated seconds, so a wheel that never settles fails
    // the next check instead of hanging the test.
    for (int i = 0; i < 2000 && ui.donsun; ++i) FrameLoop::Step(0.02);
    EXPECT_FALSE(ui.donsun);
    EXPECT_FLOAT_EQ(ui.carknowAci, 3 * 360 + 45);
    // Stands in for the server's claimed answer, which opens the won item and lets the wheel be
    // asked again.
    ui.HediyeGeldi(1);
    EXPECT_TRUE(ui.WonItem.Get()->activeSelf());
    EXPECT_EQ(ui.WonItemtext.Get()->text(), "7d");
    EXPECT_FALSE(ui.Released);
}

TEST_F(RewardPanels, CouponPreviewShowsEverySetRow) {
    SceneObject& c = Scene::CreateFromJson(
        {{"name", "Canvas"},
         {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}},
                         {{"type", "CouponCodeUI"}, {"cuponCode", "Code"}, {"itemSlot", "Items/Template"}, {"itemParent", "Items"},
                          {"TakeCoupon", "Take"}}}},
         {"children", {Widget("Code", {0, 0}, {300, 50}, {{{"type", "Image"}}, {{"type", "InputField"}}}),
                       Widget("Items", {0, 0}, {300, 100}, json::array(), {Slot("Template")}), Widget("Take", {0, 0}, {10, 10})}}});
    c.transform().Find("Items/Template")->sceneObject().SetActive(false);
    c.transform().Find("Take")->sceneObject().SetActive(false);
    CouponCodeUI& ui = *c.GetComponent<CouponCodeUI>();
    // CmdLookupCoupon sends the list anew after each row it adds, so the panel gets a short list
    // and then a longer one. The second call must replace the first, or the sword would show
    // twice.
    ui.ShowDailyGifts("sword_warrior,1,7,0|");
    ui.ShowDailyGifts("sword_warrior,1,7,0|ka_necklace,1,0,30|potion_health,20,0,0|");
    FrameLoop::Step(0.02);
    std::vector<std::string> shown;
    Transform& items = c.transform().Find("Items")->sceneObject().transform();
    for (int i = 0; i < items.childCount(); ++i) {
        SceneObject& row = items.GetChild(i).sceneObject();
        // Skips the inactive template, which sits under the same parent as the rows made from it.
        if (!row.activeSelf()) continue;
        shown.push_back(row.transform().Find("amount")->sceneObject().GetComponent<UIText>()->text());
        // Preview rows reuse the daily slot's looks, but its component has to be off, since a
        // coupon row has no daily stage to claim.
        EXPECT_FALSE(row.GetComponent<DailyRewardsSlot>()->enabled());
    }
    // One row for each form of the text: upgrade 7 gives "+7", 30 days give "30d", and a plain
    // amount of 20 gives "x20".
    EXPECT_EQ(shown, (std::vector<std::string>{"+7", "30d", "x20"}));
    EXPECT_TRUE(ui.TakeCoupon.Get()->activeSelf());
}

}  // namespace
