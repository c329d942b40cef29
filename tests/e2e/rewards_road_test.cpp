// Rewards with real processes: two map servers (two channels of "rizador") on one database and a
// local HTTPS double of the web API. A player claims the daily gift and redeems a coupon through
// the panels, spins the wheel with symbols an operator gave, takes the reference pack and enters
// the lottery; on the other server the same claims are refused. A newcomer on one server uses
// the welcome coupon's element-removal scroll and crackable chest in their panels.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts_client.h"
#include "events/rewards/reward_panels.h"
#include "events/rewards/rewards.h"
#include "foundation/utils.h"
#include "items/workshop/break_panel.h"
#include "items/workshop/element_panels.h"
#include "items/workshop/workshop_ui.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/http/test_server.h"
#include "platform/input/input.h"
#include "platform/sql/test_database.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_test_support.h"
#include "server/db/database.h"
#include "social/web_identity.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using json = nlohmann::json;
using UiTest::Widget;

class RewardsRoad : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body does not run, but TearDown still does,
        // so it must cope with a fixture whose folder_ was never made.
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        // Every username but "bora" gets a yes that begins with a UTF-8 byte order mark. The pack
        // can therefore only arrive if the server finds the {YES} behind those bytes and the other
        // text.
        web_.On("POST", "/isThereAnyReferenceGift.php", [](const testhttp::RecordedRequest& r) {
            return testhttp::CannedReply{200, r.Field("username") == "bora" ? "no" : "\xEF\xBB\xBFreferred {YES}"};
        });
        // Only lottery 17 is open. The test enters 17 and then 18 to get one acceptance and one
        // refusal from the same handler.
        web_.On("POST", "/enterLottery.php", [](const testhttp::RecordedRequest& r) {
            return testhttp::CannedReply{200, r.Field("lotteryId") == "17" ? "ok" : "closed"};
        });
        e2e::AppendAdminToServerIni(*folder_);
        // The servers are separate processes and learn the web host and its CA file from the ini,
        // so this has to be written before StartServer. The assignments to WebApi::Current() below
        // reach this process alone.
        e2e::AppendWebApiToServerIni(*folder_, web_.Host(), web_.CaFile());
        e2e::PrepareClientProcess();
        WebApi::Current().host = web_.Host();
        WebApi::Current().caFile = web_.CaFile();
    }
    void TearDown() override {
        // These settings are global to the process; left in place, they would point the next test
        // at a web server that goes away with this fixture.
        WebApi::Current() = WebApi::Settings{};
        Database::Reset();
        Engine::ResetForTests();
    }
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name, uint16_t port) {
        return play::Enter(c, account, name, port);
    }
    // The daily panel and the coupon field on the client's canvas.
    void MakePanels() {
        // Builds the smallest scene the two panels can work with. The component fields hold paths
        // below RewardsCanvas, such as "Daily/Template", so the names of the child widgets must
        // match them exactly.
        UiTest::FreshScreen();
        RegisterRewardPanels();
        // The labels are kept out of raycasts, so a click in the middle of a slot meets the slot's
        // own Image and Button.
        json text = {{{"type", "Text"}, {"raycastTarget", false}}};
        // One JSON value serves twice, as the daily panel's template and as the coupon's item
        // template. A change to its children affects both panels.
        json slot = Widget("Template", {0, 0}, {100, 100}, {{{"type", "Image"}}, {{"type", "Button"}}, {{"type", "DailyRewardsSlot"}}},
                           {Widget("dayCount", {0, 0}, {10, 10}, text), Widget("amount", {0, 0}, {10, 10}, text),
                            Widget("claimed", {0, 0}, {1, 1}), Widget("failed", {0, 0}, {1, 1}),
                            Widget("waiting", {0, 0}, {1, 1}), Widget("todays", {0, 0}, {1, 1})});
        SceneObject& c = Scene::CreateFromJson(
            {{"name", "RewardsCanvas"},
             {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}},
                             {{"type", "DailyRewardsUI"}, {"GiftBase", "Daily/Base"}, {"GiftSlot", "Daily/Template"}, {"pencere", "Daily"}},
                             {{"type", "CouponCodeUI"}, {"cuponCode", "Coupon/Code"}, {"itemSlot", "Coupon/Items/Template"},
                              {"itemParent", "Coupon/Items"}, {"TakeCoupon", "Coupon/Take"}, {"UseButton", "Coupon/Use"}}}},
             {"children",
              {Widget("Daily", {0, 300}, {1400, 100}, json::array(),
                      {Widget("Base", {0, 0}, {1400, 100}, {{{"type", "HorizontalLayoutGroup"}}}), slot}),
               Widget("Coupon", {0, -200}, {800, 300}, json::array(),
                      {Widget("Code", {0, 0}, {400, 60}, {{{"type", "Image"}}, {{"type", "InputField"}}}),
                       Widget("Use", {0, -100}, {200, 60}, {{{"type", "Image"}}, {{"type", "Button"}}}),
                       Widget("Items", {300, 0}, {10, 10}, json::array(), {slot}), Widget("Take", {0, 0}, {1, 1})})}}});
        // The templates carry an Image and a Button like a real slot, so while active they would
        // show up as an extra one and could take clicks.
        c.transform().Find("Daily/Template")->sceneObject().SetActive(false);
        c.transform().Find("Coupon/Items/Template")->sceneObject().SetActive(false);
        daily_ = c.GetComponent<DailyRewardsUI>();
    }
    // Looks through every popup recorded so far, and an old one counts as much as a new one. A
    // wait on a key means something only if that key has not appeared since the client state was
    // last reset.
    bool Popped(const std::string& key) {
        for (const std::string& p : PlayerClientState::Current().popups)
            if (p == key) return true;
        return false;
    }
    void Click(Vector2 at) {
        Input::SetMousePosition(at);
        Input::PressMouseButton(0);
        // A condition that never holds turns PumpUntil into a fixed pause. Frames run between
        // press and release, so the UI sees the button go down and come up as separate events.
        e2e::PumpUntil([] { return false; }, 60ms);
        Input::ReleaseMouseButton(0);
        e2e::PumpUntil([] { return false; }, 60ms);
    }
    // The object must have a RectTransform, since its screen position is where the mouse goes.
    void ClickOn(SceneObject& o) { Click(o.GetComponent<RectTransform>()->screenPosition()); }
    // The click on the field comes first to give it the focus that the typed text needs. The
    // method returns without waiting for the server, so callers wait for the items or the popup
    // themselves.
    void RedeemCoupon(const std::string& code) {
        ClickOn(Scene::Find("RewardsCanvas")->transform().Find("Coupon/Code")->sceneObject());
        Input::TypeText(code);
        e2e::PumpUntil([] { return false; }, 60ms);
        ClickOn(Scene::Find("RewardsCanvas")->transform().Find("Coupon/Use")->sceneObject());
    }
    // Queries the work folder's database directly, not through a server, so it shows what has
    // really been stored by either of them.
    int64_t Scalar(const std::string& text) { return e2e::Scalar(*folder_, text); }
    // Stays null when SetUp skips.
    std::unique_ptr<e2e::WorkFolder> folder_;
    testhttp::TestHttpServer web_;
    // Points into the current scene and is not owned. After an engine reset it must not be used
    // until MakePanels has set it again.
    DailyRewardsUI* daily_ = nullptr;
};

TEST_P(RewardsRoad, ClaimsArePaidOnceAcrossTwoServers) {
    // Enter takes no password, so the accounts follow one pattern: "ayla" has "pw ayla".
    for (const char* a : {"ayla", "boss"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    e2e::GameProcess one, two;
    // Both servers run the same map on the same folder and differ only in the last argument, the
    // channel. A port of 0 means the server did not come up.
    const uint16_t portOne = e2e::StartServer(one, *folder_, "rizador", 1);
    ASSERT_NE(portOne, 0) << one.output();
    const uint16_t portTwo = e2e::StartServer(two, *folder_, "rizador", 2);
    ASSERT_NE(portTwo, 0) << two.output();

    std::unique_ptr<ClientConnection> cAyla, cAdmin;
    Player* ayla = Enter(cAyla, "ayla", "Ayla", portOne);
    ASSERT_NE(ayla, nullptr) << one.output();
    MakePanels();
    // The panel asks for the cycle a second after the player exists; day 1 is today's gift.
    ASSERT_TRUE(e2e::PumpUntil([&] { return daily_->slots.size() == 7; })) << one.output();
    ASSERT_TRUE(daily_->pencere.Get()->activeSelf());
    // Baseline for all later potion counts. With n potions here, the daily gift makes n + 10 and
    // the coupon's 20 make n + 30.
    const int32_t potions = ayla->InventoryCountWithName("potion_health");  // the starter kit's
    ClickOn(daily_->slots[0].Get()->sceneObject());  // day 1
    ASSERT_TRUE(e2e::PumpUntil([&] { return ayla->InventoryCountWithName("potion_health") == potions + 10; })) << one.output();
    EXPECT_TRUE(Popped("succesfully_take_your_gift"));

    const int32_t swords = ayla->InventoryCountWithName("sword_warrior");
    RedeemCoupon("ZUNWELCOME");
    ASSERT_TRUE(e2e::PumpUntil([&] { return ayla->InventoryCountWithName("potion_health") == potions + 30; })) << one.output();
    EXPECT_EQ(ayla->InventoryCountWithName("sword_warrior"), swords + 1);

    // The reference pack: asked three times, given once.
    for (int i = 0; i < 3; ++i) {
        Rewards::TakeReferenceGift(*ayla);
        e2e::PumpUntil([] { return false; }, 400ms);
    }
    ASSERT_TRUE(e2e::PumpUntil([&] { return ayla->InventoryCountWithName("streamer_gift_pack") == 1; })) << one.output();
    // Reaching one pack is not enough, because a second could still be on its way. The pause gives
    // it time to show up before the exact count.
    e2e::PumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(ayla->InventoryCountWithName("streamer_gift_pack"), 1);
    int asked = 0;  // the map server confirms for the player's own account
    for (const auto& r : web_.Requests()) asked += r.Field("username") == "ayla" ? 1 : 0;
    // Only a lower bound is checked, as the number of web calls behind three requests is not what
    // matters here; that one of them named this account is.
    EXPECT_GE(asked, 1);

    // The same account on the other server: every claim is already taken.
    cAyla.reset();
    // The first server clears the online column once it has let the character go. Entering through
    // the second server before that would race with the first one's save.
    ASSERT_TRUE(e2e::PumpUntil([&] { return Scalar("SELECT count(*) FROM characters_new WHERE name='Ayla' AND online=''") == 1; }));
    // Drops the first session's scene, which leaves ayla and daily_ stale until they are assigned
    // again below. The client process then needs preparing anew, and the popups are cleared so
    // that only the second server's answers count.
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    PlayerClientState::ResetForTests();
    ayla = Enter(cAyla, "ayla", "Ayla", portTwo);
    ASSERT_NE(ayla, nullptr) << two.output();
    MakePanels();
    ASSERT_TRUE(e2e::PumpUntil([&] { return daily_->slots.size() == 7; })) << two.output();
    ClickOn(daily_->slots[0].Get()->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([&] { return Popped("you_already_take_your_gift_today"); })) << two.output();
    RedeemCoupon("ZUNWELCOME");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Popped("this_coupon_used"); })) << two.output();
    // Still n + 30, so neither refused claim paid anything on the second server.
    EXPECT_EQ(ayla->InventoryCountWithName("potion_health"), potions + 30);

    // The wheel with fifty symbols from an operator, and two lottery entries.
    Player* admin = Enter(cAdmin, "boss", "Admin", portTwo);
    ASSERT_NE(admin, nullptr) << two.output();
    Chat::Of(*admin)->OnSubmit("/makegm Admin");
    // The give commands depend on the rank, so they wait until it has synced back to this client.
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << two.output();
    Chat::Of(*admin)->OnSubmit("/gm giveitem Ayla gorev_AverdGahSymbol 50");
    Chat::Of(*admin)->OnSubmit("/gm giveitem Ayla gorev_lotteryTicket 2");
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return ayla->InventoryCountWithName("gorev_AverdGahSymbol") == 50 && ayla->InventoryCountWithName("gorev_lotteryTicket") == 2;
    })) << two.output();
    PlayerCalls::SendCommand(*ayla, PlayerComp::PlayerScripts, "CmdCarkifelekRequestSpin", int32_t{1});
    ASSERT_TRUE(e2e::PumpUntil([&] { return ayla->InventoryCountWithName("gorev_AverdGahSymbol") == 0; })) << two.output();
    // The prize is requested twice on purpose. One spin may be paid once, so the log must hold a
    // single entry, also after the pause that would let a second one arrive.
    PlayerCalls::SendCommand(*ayla, PlayerComp::PlayerScripts, "CmdCarkifelekRequestItem");
    PlayerCalls::SendCommand(*ayla, PlayerComp::PlayerScripts, "CmdCarkifelekRequestItem");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Scalar("SELECT count(*) FROM logs WHERE yol='SPIN GIFT OK'") == 1; })) << two.output();
    e2e::PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE yol='SPIN GIFT OK'"), 1);
    // An empty pending table shows that the paid spin leaves nothing behind to be claimed later.
    EXPECT_EQ(Scalar("SELECT count(*) FROM SPINNING_WHEEL_PENDING"), 0);

    PlayerCalls::SendCommand(*ayla, PlayerComp::PlayerScripts, "CmdEnterLottery", std::string("17"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return Popped("succesfully_lottery_join"); })) << two.output();
    PlayerCalls::SendCommand(*ayla, PlayerComp::PlayerScripts, "CmdEnterLottery", std::string("18"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return Popped("failed_lottery_join"); })) << two.output();
    // Of two tickets, lottery 17 uses one and the refused entry for 18 costs none, which leaves
    // one. The count is awaited because it syncs separately from the popup.
    EXPECT_TRUE(e2e::PumpUntil([&] { return ayla->InventoryCountWithName("gorev_lotteryTicket") == 1; }));
    EXPECT_EQ(Scalar("SELECT count(*) FROM LOTTERY_PENDING"), 0);
}

// Runs the suite once on each database driver; the PostgreSQL run is skipped in SetUp when no test
// database is set.
E2E_ROAD_ON_BOTH_DRIVERS(RewardsRoad);

// A newcomer reaches item services with what the shipped game hands out, and no GM words: the
// welcome coupon, redeemed in its panel, brings an element-removal scroll and a crackable chest;
// the scroll dropped on the coupon's sword takes its element off through the element panel, and
// the chest opens in the breaker's panel beside him.
class NewcomerServices : public RewardsRoad {
protected:
    void TearDown() override {
        // The hook is global and holds a handle to this test's player, so it is cleared before the
        // base class tears the engine down.
        Utils::ClientLocalPlayerHook() = nullptr;
        RewardsRoad::TearDown();
    }
};

TEST_P(NewcomerServices, TheWelcomeCouponsScrollAndChestWorkInTheirPanels) {
    constexpr uint64_t kBreaker = 20042;  // "[Breaker] Kaan" in rizador
    ASSERT_EQ(e2e::CreateAccount(*folder_, "nova", "pw nova"), 0);
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, *folder_, "rizador");
    ASSERT_NE(port, 0) << server.output();
    std::unique_ptr<ClientConnection> c;
    Player* me = Enter(c, "nova", "Nova", port);
    ASSERT_NE(me, nullptr) << server.output();
    // Lets code that asks for the local player find this one. The handle is resolved on each call,
    // so no raw pointer is kept.
    Utils::ClientLocalPlayerHook() = [h = Handle<Player>(*me)] { return h.Get(); };
    auto slotOf = [&](const std::string& item) {
        // Gives the first of bag slots 0 to 27 that holds the item, or -1, so callers also use it
        // as a test for presence. The amount is checked as well because a name alone does not
        // prove the slot is filled.
        for (int32_t i = 0; i < 28; ++i) {
            const ItemSlot& s = me->onlyOwnerSync->inventory[static_cast<size_t>(i)];
            if (s.amount > 0 && s.item.name() == item) return i;
        }
        return -1;
    };

    // A tap that met a panel's first frames is made again.
    auto tapUntil = [&](const std::function<SceneObject&()>& target, const std::function<bool()>& took) {
        // At most five taps, each given up to a second to take effect. The condition is checked
        // before every tap, so one that worked is not repeated, and the target is looked up anew
        // each time in case it has changed.
        for (int i = 0; i < 5 && !took(); ++i) {
            ClickOn(target());
            e2e::PumpUntil(took, 1s);
        }
        return took();
    };

    // The scene's element panel, hidden until a scroll is dropped on a piece.
    Transform& canvas = WorkshopUI::Canvas("WorkshopCanvas");
    UIElementalBonusPanel& element = UIElementalBonusPanel::Create(canvas);
    element.sceneObject().SetActive(false);
    MakePanels();
    RedeemCoupon("ZUNWELCOME");
    ASSERT_TRUE(e2e::PumpUntil([&] { return slotOf("scroll_element_remove") >= 0 && slotOf("crackable_chest") >= 0; }))
        << server.output();
    Scene::Find("RewardsCanvas")->SetActive(false);  // the coupon panel is closed

    const int32_t sword = slotOf("sword_warrior");
    ASSERT_GE(sword, 0);
    // Reads the slot afresh on every call, because the server's change arrives later through sync;
    // a copy taken once would never show it.
    const auto swordItem = [&] { return me->onlyOwnerSync->inventory[static_cast<size_t>(sword)].item; };
    ASSERT_NE(swordItem().effect1, 5) << "the coupon's sword comes with its element";
    // Calls the drag handler by name with the pair {from, to}: the scroll's slot first, then the
    // sword's. The panel must open within this call, as the next line checks it without pumping.
    Utils::InvokeMany("Player", me, "OnDragAndDrop_InventorySlot_InventorySlot",
                      std::vector<int32_t>{slotOf("scroll_element_remove"), sword});
    ASSERT_TRUE(element.sceneObject().activeSelf());
    // Both halves must hold: effect1 turns to 5, which the check above ruled out beforehand, and
    // the scroll is used up, so slotOf gives -1.
    ASSERT_TRUE(tapUntil([&]() -> SceneObject& { return element.sendButton->sceneObject(); },
                         [&] { return swordItem().effect1 == 5 && slotOf("scroll_element_remove") < 0; }))
        << server.output();
    element.sceneObject().SetActive(false);

    // The chest, at the breaker.
    NetworkIdentity* breaker = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (breaker = play::SceneObjectOnClient(*c, kBreaker)) != nullptr; }, 15s));
    ASSERT_TRUE(play::WalkTo(*me, breaker->transform().position(), 4.0f, 3.0f)) << server.output();
    ItemKirdir& cracker = ItemKirdir::Create(canvas, 0);
    cracker.sceneObject().SetActive(true);
    // Cells are indexed by bag slot, so the chest's slot number picks its cell. The steps have an
    // order: select the chest, put it in, then break it.
    ASSERT_TRUE(tapUntil([&]() -> SceneObject& { return *cracker.Cells()[static_cast<size_t>(slotOf("crackable_chest"))]->mySlot; },
                         [&] { return cracker.ItemSlot == slotOf("crackable_chest"); }));
    ASSERT_TRUE(tapUntil([&]() -> SceneObject& { return cracker.putInButton->sceneObject(); }, [&] { return cracker.itemBasildi; }));
    ClickOn(cracker.breakButton->sceneObject());
    // The panel shows what came out, and it is in the bag in the chest's stead.
    ASSERT_TRUE(e2e::PumpUntil([&] { return cracker.newItemArea->item.amount > 0 && slotOf("crackable_chest") < 0; }))
        << ::testing::PrintToString(PlayerClientState::Current().popups) << server.output();
    // The test does not assume what the chest holds. It takes the name the panel shows and expects
    // that same item in the bag, waiting because the bag may sync a little later.
    const std::string found = cracker.newItemArea->item.item.name();
    EXPECT_TRUE(e2e::PumpUntil([&] { return slotOf(found) >= 0; })) << found;
}

E2E_ROAD_ON_SQLITE(NewcomerServices);

}  // namespace
