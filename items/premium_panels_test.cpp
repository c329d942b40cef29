// The client's paid-item and loot pieces: the box buttons' popups, the indicators, the collect
// button's 15 s and single collect, the inventory notice's once-a-second check, the slot overlay,
// the local usable items' checks and the web mall panel's parsing, search, balance report and
// buy dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/entity_test_fixture.h"
#include "entities/player_scripts_client.h"
#include "foundation/components.h"
#include "foundation/panels.h"
#include "foundation/utils.h"
#include "items/loot_chest.h"
#include "items/premium.h"
#include "items/premium_panels.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/prefs.h"
#include "platform/services/services.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

namespace {

// Fixture shared by all the cases below: one local player, a canvas to build panels on, the popup
// keys gathered in popups_ and the commands read back through Sent(). Both records keep growing
// within a case, so a case clears them before checking a new step on its own.
class PaidPanelTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        NetSide::clientActive = true;
        // Runs before the canvas is made, because the scene JSON names its components by type.
        RegisterUIComponents();
        p_ = &MakePlayer("Local");
        // This hook and the popup hook capture the fixture itself, so TearDown has to drop them
        // before the fixture is destroyed.
        Utils::ClientLocalPlayerHook() = [this] { return p_; };
        PlayerClientHooks::Current().ShowPopup = [this](const std::string& k) { popups_.push_back(k); };
        canvas_ = &Scene::CreateFromJson(nlohmann::json{{"name", "Canvas"}, {"components", {{{"type", "RectTransform"}}}}}).transform();
        // Comes last, so that nothing recorded while the player and scene were set up counts in
        // Sent().
        CallTrace::Clear();
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        PlayerClientHooks::ResetForTests();
        MallWebHooks::ResetForTests();
        NetSide::clientActive = false;
        EntityScene::TearDown();
    }
    // A live reference to the player's own synchronized inventory: a Set through it is what the
    // code under test sees at its next check.
    SyncList<ItemSlot>& Bag() { return p_->GetComponent<OnlyOwnerSync>()->inventory; }
    static ItemSlot Piece(const std::string& name, int32_t n = 1) { return ItemSlot(Item(ScriptableItem::GetItem(name)), n); }
    // Keeps the traced calls whose sender is "client", in call order and with their arguments, for
    // example "CmdCrackPremiumItem(1)". The list is built anew on each call and reaches back to
    // the last CallTrace::Clear().
    static std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const SentCall& c : CallTrace::Calls())
            if (c.sender == "client") out.push_back(c.text);
        return out;
    }
    Player* p_ = nullptr;
    Transform* canvas_ = nullptr;
    std::vector<std::string> popups_;
};

using Texts = std::vector<std::string>;

TEST_F(PaidPanelTest, BoxButtonsCheckBeforeSending) {
    struct Case {
        int32_t type;
        const char* box;
        int32_t premium;
        Texts popups, sent;
    };
    // Each row puts at most one box in the bag. A running premium (2) refuses the box even though
    // it is there, type 2 gives neither a popup nor a command, and type 7 ends in the same popup
    // as a missing box.
    for (const Case& c : {Case{0, nullptr, 0, {"<color=#ff0000> dont_have_pre_item </color>"}, {}},
                          Case{0, "kc_GoldPremium", 2, {"<color=#ff0000> already_have_pre </color>"}, {}},
                          Case{1, "kc_silverPremium", 0, {}, {"CmdCrackPremiumItem(1)"}},
                          Case{2, "kc_pathosGlove", 0, {}, {}},
                          Case{3, "kc_HalvexGlobeCracable", 0, {}, {"CmdCrackHalvexGlobeChest()"}},
                          Case{7, nullptr, 0, {"<color=#ff0000> dont_have_pre_item </color>"}, {}}}) {
        popups_.clear();
        CallTrace::Clear();
        // A null box empties slot 0, otherwise the box of the row before would still be found.
        Bag().Set(0, c.box ? Piece(c.box) : ItemSlot());
        p_->PremiumType = c.premium;
        PremiumClient::CrackPremiumItem(*p_, c.type);
        EXPECT_EQ(popups_, c.popups) << c.type;
        EXPECT_EQ(Sent(), c.sent) << c.type;
    }
    popups_.clear();
    Bag().Set(0, ItemSlot());
    PremiumClient::CrackOldJeweleryCoupon(*p_);
    Bag().Set(0, Piece("crackable_old_taki_ring"));
    // With the coupon in slot 0 and swords in 1 to 27, all 28 slots are taken: the slot the coupon
    // itself sits in does not count as space. Freeing slot 5 lets the third call through, so three
    // calls leave two popups.
    for (int32_t i = 1; i < 28; ++i) Bag().Set(i, Piece("sword_warrior"));
    PremiumClient::CrackOldJeweleryCoupon(*p_);
    Bag().Set(5, ItemSlot());
    PremiumClient::CrackOldJeweleryCoupon(*p_);
    EXPECT_EQ(popups_, (Texts{"<color=#ff0000> dont_have_coupon </color>", "<color=#ff0000> dont_have_space_in_bag </color>"}));
    EXPECT_EQ(Sent().back(), "CmdCrackOldJeweleryCoupon()");

    // The rental window: 99,999,999 gold is refused on the client.
    popups_.clear();
    CallTrace::Clear();
    RentalSystem& r = SceneObject::Create("Rental").AddComponent<RentalSystem>();
    // One gold below the price gives the popup and no command; exactly 100,000,000 is enough and
    // sends the command.
    p_->onlyOwnerSync->gold = 99'999'999;
    r.RentalPvPPack(2);
    p_->onlyOwnerSync->gold = 100'000'000;
    r.RentalPvPPack(2);
    EXPECT_EQ(popups_, Texts{"dont_have_enough_money"});
    EXPECT_EQ(Sent(), Texts{"CmdBuyPvPRentalPack(2)"});
}

TEST_F(PaidPanelTest, CollectButtonOnceAndFor15Seconds) {
    UICollectButton& b = UICollectButton::Create(*canvas_);
    Monster& m = MakeMonster("Wolf");
    // The chest has to be shown on the monster before the button is offered for it.
    LootChest::Show(m);
    ASSERT_TRUE(MonsterChest::Of(m).isChestHere);
    b.CollectButtonShow(m);
    EXPECT_TRUE(b.button->sceneObject().activeSelf());
    b.button->onClick.Invoke();
    // The second press must add nothing: one command is expected for the two.
    b.button->onClick.Invoke();
    EXPECT_EQ(Sent(), Texts{"CollectAllInLoot(object)"});
    EXPECT_TRUE(b.lidOpen);
    // The pressed button is seen as disabled once a frame has run.
    FrameLoop::Step(0.02);
    EXPECT_FALSE(b.button->interactable());
    FrameLoop::StepFrames(740, 0.02);  // 14.8 s
    EXPECT_TRUE(b.button->sceneObject().activeSelf());
    // With the single frame above, 14.82 s have passed so far; 20 more frames bring it to 15.22 s,
    // past the limit, and the button is hidden.
    FrameLoop::StepFrames(20, 0.02);
    EXPECT_FALSE(b.button->sceneObject().activeSelf());

    // Collecting at once when the chest is reached.
    CallTrace::Clear();
    // A fresh monster, since the chest of the first one has already been collected. Here nobody
    // presses the button: showing it is enough to send the command and mark the chest as looted.
    Monster& n = MakeMonster("Bear");
    LootChest::Show(n);
    b.CollectImmediately = true;
    b.CollectButtonShow(n);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_TRUE(MonsterChest::Of(n).isChestLootedLocal);
}

TEST_F(PaidPanelTest, BagIndicators) {
    SceneObject& o = SceneObject::Create("notice");
    auto& n = o.AddComponent<UIInventoryFullNotification>();
    n.InventoryFullNotification = &SceneObject::Create("full");
    n.NormalImage = &SceneObject::Create("normal");
    // 60 frames are 1.2 s, long enough for at least one check of the still empty bag.
    FrameLoop::StepFrames(60, 0.02);
    EXPECT_TRUE(n.NormalImage->activeSelf());
    for (int32_t i = 0; i < 28; ++i) Bag().Set(i, Piece("sword_warrior"));
    FrameLoop::StepFrames(20, 0.02);  // checked at most once a second
    // Only 0.4 s after the bag was filled, the check may or may not have come round, so this value
    // is read but not asserted. The 40 frames that follow bring the wait to 1.2 s, when it must
    // have.
    const bool early = n.InventoryFullNotification->activeSelf();
    FrameLoop::StepFrames(40, 0.02);
    EXPECT_TRUE(n.InventoryFullNotification->activeSelf());
    EXPECT_FALSE(n.NormalImage->activeSelf());
    (void)early;

    Image& img = *Scene::CreateFromJson(nlohmann::json{{"name", "ov"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Image"}}}}},
                                        canvas_)
                      .GetComponent<Image>();
    // Made directly and not added to a scene object, so its image has to be set by hand.
    UIInventorySlotOverlay ov;
    ov.image = &img;
    ov.ShowOverlay(true, false);
    // The colour expected next is the one from the first call: a second ShowOverlay does not
    // replace a shown state. After HideOverlay a new call takes effect again, as the normal image
    // shows.
    ov.ShowOverlay(true, true);  // kept until hidden
    EXPECT_EQ(img.color(), ov.InteractCanNot);
    ov.HideOverlay();
    EXPECT_EQ(img.color(), ov.hide);
    ov.ShowOverlay(false, false);
    EXPECT_EQ(img.sprite(), ov.normalImage);
}

TEST_F(PaidPanelTest, LocalCommandsCheckNamesClanAndEquipment) {
    LocalCommands& lc = LocalCommands::Create(*canvas_);
    // Three refused names: 22 letters, one with a space, and an empty one. Each gives one popup
    // and no command, while the later name with an underscore and digits is sent.
    for (const char* bad : {"abcdefghijklmnopqrstuv", "two words", ""}) {
        lc.NameChangeNewName->SetText(bad);
        lc.NameChange();
    }
    lc.NameChangeNewName->SetText("New_Name21");
    lc.NameChange();
    EXPECT_EQ(popups_, (Texts{"nickname_not_allowed>", "nickname_not_allowed>", "nickname_not_allowed>"}));
    EXPECT_EQ(Sent(), Texts{"CmdNameChange(New_Name21)"});
    popups_.clear();
    p_->guildName = "Wolves";
    // No player is passed, yet the clan set on p_ still refuses the command and keeps the panel
    // closed.
    lc.RunCommand("NationChange", nullptr, "scroll");
    EXPECT_EQ(popups_, Texts{"exit_clan_before_use"});
    EXPECT_FALSE(lc.NationChangePanel->activeSelf());
    lc.RunCommand("HalvexGlobe", nullptr, "kc_HalvexGlobe");
    EXPECT_TRUE(lc.HalvexGlobe->activeSelf());
    // The items that stand for a local command run it; others are the server's.
    Texts commands;  // the client's remote commands (this process has no connection)
    // Cuts the command's name out of the log line: the prefix "command " is 8 characters, and the
    // name runs to the next space, or to the end of the text if there is none.
    Log::SetSink([&](LogLevel, const std::string& text) {
        if (text.rfind("command ", 0) == 0) commands.push_back(text.substr(8, text.find(' ', 8) - 8));
    });
    // Closed first, so that finding it open below can only come from using the scroll.
    lc.NameChangePanel->SetActive(false);
    EXPECT_TRUE(lc.UseItem(*p_, Piece("gorev_monsterSummon_1")));
    EXPECT_EQ(commands, Texts{"CmdMonsterSummonItemUsed"});
    EXPECT_TRUE(lc.UseItem(*p_, Piece("kc_nameChangeScroll")));
    EXPECT_TRUE(lc.NameChangePanel->activeSelf());
    EXPECT_FALSE(lc.UseItem(*p_, Piece("potion_health")));
    EXPECT_FALSE(lc.UseItem(*p_, ItemSlot()));
    EXPECT_EQ(commands.size(), 1u);
    // The sink writes to a vector local to this test, so it must be gone before the test returns.
    Log::SetSink(nullptr);
    // The clan rename scroll opens the scene's late-loaded panel of that name.
    RegisterFoundationComponents();
    // The panel is created from this template on first use, so the template is registered before
    // the scroll is used; loadedPanels stays empty until then.
    Scene::RegisterTemplate("ClanNameChangeTemplate", {{"name", "ClanNameChange"}, {"components", {{{"type", "RectTransform"}}}}});
    Scene::CreateFromJson({{"name", "Panels"},
                           {"components",
                            {{{"type", "RectTransform"}},
                             {{"type", "LateLoadPanels"},
                              {"lateLoadPanels", {{{"PanelName", "ClanNameChange"}, {"Panel", "ClanNameChangeTemplate"}}}}}}}});
    LateLoadPanels* panels = LateLoadPanels::Instance();
    ASSERT_NE(panels, nullptr);
    EXPECT_TRUE(panels->loadedPanels.empty());
    EXPECT_TRUE(lc.UseItem(*p_, Piece("kc_clanNameChangeScroll")));
    ASSERT_EQ(panels->loadedPanels.count("ClanNameChange"), 1u);
    EXPECT_TRUE(panels->loadedPanels["ClanNameChange"].Get()->activeSelf());
    LateLoadPanels::ResetForTests();
    CallTrace::Clear();
    while (p_->equipment.size() < 25) p_->equipment.Add(ItemSlot());
    // Slot 24 with a bag in it does not block a class change, but a sword in slot 3 does. The list
    // is first padded to 25 entries so that index 24 exists.
    p_->equipment.Set(24, Piece("bag_inventory"));
    lc.ClassChange();
    p_->equipment.Set(3, Piece("sword_warrior"));
    lc.ClassChange();
    EXPECT_EQ(Sent(), Texts{"CmdClassChange(Warrior)"});
    EXPECT_EQ(popups_.back(), "must_be_no_equipment");
}

TEST_F(PaidPanelTest, WebMallListsSearchesReportsAndBuys) {
    const auto dir = std::filesystem::temp_directory_path() / ("mall-prefs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // An empty store of this process's own, in place before the panel is made: the balance is kept
    // under "PusKredi", and a value from another run could change what is reported.
    Prefs::UseFile(dir / "prefs.db");
    std::vector<std::string> posted;
    MallWebHooks::Current().Post = [&](const std::string& path, WebForm, std::function<void(bool, const std::string&)> done) {
        posted.push_back(path);
        // Records are split by "|" and fields by "/": id, name, description, price, amount. The
        // leading byte order mark must not end up in the first id, which the purchase below sends.
        // In the literal, the hex escape ends only because "p" is no hex digit; an id starting
        // with a to f or a digit would be swallowed by it.
        if (path == "/pusItemsGet.php") done(true, "\xEF\xBB\xBFpotion_mana/Mana_Potion/mana_desc/40/5|x|kc_exp_scroll/Exp_Scroll/exp_desc/90/1");
        if (path == "/pusRankCek.php") done(true, "Ayla/900|ab|Borg/800|C/1|D/1|E/1|F/1|G/1");
    };
    // The hook above answers within the call itself, so both lists are already filled when Show
    // returns.
    PUS& pus = PUS::Create(*canvas_);
    pus.Show();
    EXPECT_EQ(pus.ItemList.size(), 2u);  // the single-character record is skipped
    EXPECT_EQ(pus.Ranks[0]->text(), "Ayla - 900 MC");
    EXPECT_EQ(pus.Ranks[1]->text(), "");  // 3 characters or less: unchanged
    EXPECT_EQ(pus.Ranks[2]->text(), "Borg - 800 MC");
    EXPECT_EQ(pus.Ranks[4]->text(), "");  // "D/1"
    // The search ignores case, and setting the text is enough to start it. Rows that do not match
    // are hidden but stay in ItemList.
    pus.searchBar->SetText("EXP");
    EXPECT_FALSE(pus.ItemList["Mana_Potion"]->sceneObject().activeSelf());
    EXPECT_TRUE(pus.ItemList["Exp_Scroll"]->sceneObject().activeSelf());

    auto* analytics = Services::LocalAnalyticsService();
    const size_t before = analytics ? analytics->events.size() : 0;
    // Three replies with a single rise among them, 100 to 150, add one analytics event in total.
    pus.TakeBalance("100");
    pus.TakeBalance("150");
    pus.TakeBalance("150");
    EXPECT_EQ(pus.KCText->text(), "150");
    if (analytics) {
        EXPECT_EQ(analytics->events.size(), before + 1);
    }
    EXPECT_EQ(Prefs::GetString("PusKredi"), "150");

    // The buy dialog: a purchase the bag holds is sent, the button back after 1 s.
    pus.ItemList["Mana_Potion"]->ButtonBas();
    PusSatinAl& d = *pus.dialog;
    EXPECT_EQ(d.amount, 5);
    // The price is for the whole lot: 5 pieces at 40 come to 40, not 200.
    EXPECT_EQ(d.satinAlToplam->text(), "40 MC");
    d.satinAl();
    EXPECT_EQ(Sent(), Texts{"CmdBuyPusItem(potion_mana)"});
    EXPECT_FALSE(d.buton->interactable());
    // 55 frames are 1.1 s, just past the wait after which the dialog's Update enables the button
    // again.
    FrameLoop::StepFrames(55, 0.02);
    EXPECT_TRUE(d.buton->interactable());
    for (int32_t i = 0; i < 28; ++i) Bag().Set(i, Piece("sword_warrior"));
    d.satinAl();
    EXPECT_EQ(d.cikti->text(), "Your inventory is Full!");
    EXPECT_EQ(Sent().size(), 1u);
    // The store lets go of its file before the directory is deleted.
    Prefs::UseFile({});
    std::filesystem::remove_all(dir);
}

// The in-game mall: categories, the unlock buttons against the synchronized coins (exact
// price, one short, dead), the coupon entry with its wait and blanks, the purchase page.
TEST_F(PaidPanelTest, ItemMallFollowsCategoriesCoinsAndTheCouponWait) {
    PlayerMallState::Of(*p_).itemMallCategories = {{"weapons", {"kc_sword_premium"}}, {"scrolls", {"kc_exp_scroll", "potion_health"}}};
    UIItemMall& m = UIItemMall::Create(*canvas_);
    m.buyUrl = "https://shop.example/buy";
    m.panel->SetActive(true);
    m.Update();
    ASSERT_EQ(m.categoryButtons.size(), 2u);
    EXPECT_FALSE(m.categoryButtons[0]->interactable()) << "the current category";
    EXPECT_TRUE(m.categoryButtons[1]->interactable());
    // The press only picks the category; the rows are read after the next Update.
    m.categoryButtons[1]->onClick.Invoke();
    m.Update();
    ASSERT_EQ(m.slots.size(), 2u);
    EXPECT_EQ(m.slots[0]->nameText->text(), "kc_exp_scroll");
    EXPECT_EQ(m.slots[0]->priceText->text(), "200");
    OnlyOwnerSync& own = *p_->GetComponent<OnlyOwnerSync>();
    struct Case {
        int64_t coins;
        int32_t health;
        bool canBuy;
    };
    // The price is 200: exactly 200 coins are enough, 199 are not, and 500 do not help a player
    // with no health.
    for (const Case& c : {Case{200, 100, true}, Case{199, 100, false}, Case{500, 0, false}}) {
        own.mallCoins = c.coins;
        p_->SetHealth(c.health);
        m.Update();
        EXPECT_EQ(m.slots[0]->unlockButton->interactable(), c.canBuy) << c.coins << " coins, health " << c.health;
        EXPECT_FALSE(m.slots[1]->unlockButton->interactable()) << "an item without a mall price";
        EXPECT_EQ(m.currencyAmountText->text(), std::to_string(c.coins));
    }
    // The last row left the player dead with 500 coins. No Update follows, so the button is still
    // marked as disabled, but Invoke runs its handler all the same. The command carries the
    // category index 1 and the item's index 0 within it.
    p_->SetHealth(100);
    m.slots[0]->unlockButton->onClick.Invoke();
    EXPECT_EQ(Sent(), Texts{"CmdUnlockItem(1, 0)"});
    EXPECT_EQ(m.levelText->text(), "Lv. " + std::to_string(p_->level.Get()));

    CallTrace::Clear();
    // Blanks count as no coupon: nothing is sent, and the field is emptied.
    m.couponInput->SetText("   ");
    m.couponButton->onClick.Invoke();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(m.couponInput->text(), "");
    m.couponInput->SetText("SPRING");
    m.couponButton->onClick.Invoke();
    EXPECT_EQ(Sent(), Texts{"CmdEnterCoupon(SPRING)"});
    // A risky-action time 3 s ahead locks both the field and the button at the next Update.
    p_->nextRiskyActionTime = Time::time() + 3;
    m.Update();
    EXPECT_FALSE(m.couponButton->interactable());
    EXPECT_FALSE(m.couponInput->interactable());
    m.buyButton->onClick.Invoke();
    ASSERT_NE(Services::LocalDeviceService(), nullptr);
    EXPECT_EQ(Services::LocalDeviceService()->openedUrls.back(), "https://shop.example/buy");
}

}  // namespace
