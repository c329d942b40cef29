// The lottery panel against a local double of the web API, as a person opens and reads it.
#include "events/rewards/lottery_panel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "events/rewards/client_panel_scene.h"
#include "events/rewards/rewards.h"
#include "foundation/utils.h"
#include "platform/http/test_server.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui_test_support.h"
#include "social/web_identity.h"

namespace {

using json = nlohmann::json;
using UiTest::Widget;

// Runs the real panel in a client scene while a local server answers its web requests. Tests set
// the replies first, build the panel with Make and then step frames until the result shows.
class LotteryPanel : public ClientPanelScene {
protected:
    // The component names must be registered before Make builds the scene from JSON, and the host
    // must be set before the panel posts its first request.
    void SetUp() override {
        ClientPanelScene::SetUp();
        RegisterLotteryPanel();
        WebRequests::ResetForTests();
        WebApi::Current().host = web.Host();
        WebApi::Current().caFile = web.CaFile();
    }
    // Restores the default web settings so that the next test does not call this server. web is a
    // member and is destroyed only after TearDown, so it outlives the request reset.
    void TearDown() override {
        WebApi::Current() = WebApi::Settings{};
        WebRequests::ResetForTests();
        ClientPanelScene::TearDown();
    }
    // Builds the smallest scene the panel needs. The child names must match the paths that Bind
    // looks up, and the five tab images are listed in the order of the Tab enum.
    UITicketSystem& Make() {
        json text = {{{"type", "Text"}, {"raycastTarget", false}}};
        json row = Widget("Row", {0, 0}, {400, 80}, {{{"type", "UIActiveLotterySlot"}}},
                          {Widget("header", {0, 0}, {10, 10}, text), Widget("katilim", {0, 0}, {10, 10}, text),
                           Widget("katilimProgress", {0, 0}, {10, 10}, {{{"type", "Image"}}}),
                           Widget("resim", {0, 0}, {10, 10}, {{{"type", "Image"}}}),
                           Widget("katilButton", {0, 0}, {10, 10}, {{{"type", "Image"}}, {{"type", "Button"}}}),
                           Widget("kazanan", {0, 0}, {10, 10}, json::array(), {Widget("kazananName", {0, 0}, {10, 10}, text)})});
        json tabs = json::array();
        for (int i = 0; i < 5; ++i) tabs.push_back(Widget("Tab" + std::to_string(i), {0, 0}, {10, 10}, {{{"type", "Image"}}}));
        json children = {Widget("List", {0, 0}, {400, 400}, json::array(), {row}), Widget("Count", {0, 0}, {10, 10}, text),
                         Widget("Seal", {0, 0}, {10, 10}, text), Widget("History", {0, 0}, {10, 10}, text)};
        for (auto& t : tabs) children.push_back(t);
        SceneObject& c = Scene::CreateFromJson(
            {{"name", "Canvas"},
             {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}},
                             {{"type", "UITicketSystem"}, {"ticketCount", "Count"}, {"ticketSeal", "Seal"},
                              {"lotteryHistory", "History"}, {"ActiveLotteryTransform", "List"}, {"ActiveLotterySlot", "List/Row"},
                              {"tabs", {"Tab0", "Tab1", "Tab2", "Tab3", "Tab4"}}, {"TabSelected", "on"}, {"TabNotSelected", "off"}}}},
             {"children", children}});
        // The template is inactive in use; ShowList switches each copy on.
        c.transform().Find("List/Row")->sceneObject().SetActive(false);
        return *c.GetComponent<UITicketSystem>();
    }
    // Steps game time by 0.02 s and sleeps between steps so that the server gets real time to
    // answer. It gives up after 4000 steps (80 s of game time) without failing, so each wait needs
    // an assertion after it.
    void Frames(const std::function<bool()>& done) {
        for (int i = 0; i < 4000 && !done(); ++i) {
            FrameLoop::Step(0.02);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    testhttp::TestHttpServer web;
};

TEST_F(LotteryPanel, RunningDrawsShowTheirShareAndFetchTheirPicture) {
    // Of these records only the first makes a row: "a" is too short, and the third repeats id 17.
    web.Reply("POST", "/getActiveLotteryList.php", 200, "17{/}x{/}Gold Draw{/}gold{/}3{/}10{|}a{|}17{/}again{/}{/}{/}1{/}1{|}");
    web.Reply("POST", "/getLotteryEnteranceHistory.php", 200, "Ayla{/}01.02.2027{/}Gold Draw{|}");
    web.Reply("GET", "/lottery/gold.png", 200, "png");
    UITicketSystem& ui = Make();
    // The three requests are the list, the history and the picture.
    Frames([&] { return !ui.activeLotteries.empty() && web.RequestCount() >= 3; });
    ASSERT_EQ(ui.activeLotteries.size(), 1u) << "short records and repeated ids are skipped";
    UIActiveLotterySlot& row = *ui.activeLotteries.at("17").Get();
    EXPECT_EQ(row.katilim.Get()->text(), "3/10");
    EXPECT_FLOAT_EQ(row.katilimProgress.Get()->fillAmount(), 0.3f);
    EXPECT_EQ(row.header.Get()->text(), "Gold Draw");
    EXPECT_TRUE(row.katilButton.Get()->interactable());
    // The server may have counted the picture request before its reply reached the panel, so the
    // sprite needs a wait of its own.
    Frames([&] { return row.resim.Get()->sprite() == "lottery/gold"; });
    EXPECT_EQ(row.resim.Get()->sprite(), "lottery/gold");
    // Shows that the panel opens on the running draws, which are asked for with isActive 1.
    bool asked = false;
    for (const auto& r : web.Requests())
        if (r.path == "/getActiveLotteryList.php" && r.Field("isActive") == "1") asked = true;
    EXPECT_TRUE(asked);
    EXPECT_EQ(ui.tabs[0].Get()->sprite(), "on");
    EXPECT_EQ(ui.tabs[1].Get()->sprite(), "off");
}

// Feeds replies straight to the panel, without the server. ShowList does not clear old rows, so
// each call uses an id of its own.
TEST_F(LotteryPanel, ListsHistoryAndTicketCounts) {
    UITicketSystem& ui = Make();
    ui.ShowList(UITicketSystem::Running, "{|}");
    EXPECT_TRUE(ui.activeLotteries.empty());
    ui.ShowList(UITicketSystem::Past, "5{/}Bora{/}Old Draw{/}pic");
    UIActiveLotterySlot& past = *ui.activeLotteries.at("5").Get();
    EXPECT_EQ(past.kazananName.Get()->text(), "Bora");
    EXPECT_FALSE(past.katilButton.Get()->sceneObject().activeSelf());
    ui.ShowList(UITicketSystem::MyTickets, "9{/}Mine{/}pic{/}2");
    EXPECT_EQ(ui.activeLotteries.at("9").Get()->header.Get()->text(), "Mine");
    // Ticket rows are found by their key, but their own id is left empty.
    EXPECT_EQ(ui.activeLotteries.at("9").Get()->id, "");

    ui.ShowHistory("Ayla{/}01.02.2027{/}Gold{|}x{|}");
    // Ayla's name is filled in and no placeholder is left over; the one-letter record adds no
    // line.
    EXPECT_NE(ui.lotteryHistory.Get()->text().find("Ayla"), std::string::npos);
    EXPECT_EQ(ui.lotteryHistory.Get()->text().find("(isim)"), std::string::npos);

    me->InventoryAdd(Item(ScriptableItem::GetItem("gorev_lotteryTicket")), 3);
    // One tick finds the player and a later one writes the count, so this takes about a second of
    // game time.
    Frames([&] { return ui.ticketCount.Get()->text() == "3"; });
    EXPECT_EQ(ui.ticketCount.Get()->text(), "3");
}

}  // namespace
