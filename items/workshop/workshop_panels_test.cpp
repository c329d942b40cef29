// The workshop's client windows worked as a person works them: taps on the bag cells, the
// placed pieces and the buttons, the texts they show, and the timers that reset them.
#include <gtest/gtest.h>

#include "entities/entity_test_fixture.h"
#include "foundation/item_manager.h"
#include "foundation/mob_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/drag_routing.h"
#include "items/item_tooltip.h"
#include "items/workshop/anvil_panel.h"
#include "items/workshop/break_panel.h"
#include "items/workshop/craft_panel.h"
#include "items/workshop/element_panels.h"
#include "items/workshop/lock_panel.h"
#include "items/workshop/workshop_common.h"
#include "items/workshop/workshop_feature.h"
#include "items/workshop/workshop_ui.h"
#include "platform/engine/log.h"
#include "platform/input/input.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace {

// Runs the panels with one local player and no server answers: a test taps, looks at the names of
// the commands sent, and then calls the panel's answer method itself.
class WorkshopPanels : public EntityScene {
protected:
    // The input, screen and event system are global, so they are reset before the canvas is made.
    // The sword's FireDamage of 20 in the stat table is what the element preview shows later.
    void SetUp() override {
        EntityScene::SetUp();
        Input::ResetForTests();
        Screen::ResetForTests();
        EventSystem::ResetForTests();
        RegisterUIComponents();
        SceneObject& tables = SceneObject::Create("ItemManager");
        tables.SetTag("ItemManager");
        tables.AddComponent<ItemManager>().Load(R"({"items":[
            {"Num":"110110001","strName":"sword_warrior","Damage":100,"StrB":10,"FireDamage":20}]})");
        p_ = &MakePlayer("Local");
        Utils::ClientLocalPlayerHook() = [this] { return p_; };
        sent_.clear();
        // Keeps just the command's name. For "command CmdArtiBas 0" the name starts at 8 and the
        // next space is at 18, so 10 characters are taken; without a second space the rest of the
        // line is the name.
        Log::SetSink([this](LogLevel, const std::string& text) {
            const std::string t(text);
            if (t.rfind("command ", 0) == 0) sent_.push_back(t.substr(8, t.find(' ', 8) - 8));
        });
        canvas_ = &WorkshopUI::Canvas("Canvas");
    }
    // The log sink and the player hook both capture this fixture, so they are taken out before the
    // scene goes down and the fixture dies.
    void TearDown() override {
        Log::SetSink(nullptr);
        Utils::ClientLocalPlayerHook() = nullptr;
        EntityScene::TearDown();
    }
    // Replaces whatever the slot held. Lock 2 is the player's own lock and 1 is a binding for
    // another reason; the panels treat the two differently.
    void Put(int32_t slot, const std::string& name, int32_t amount, int32_t arti = 0, uint8_t lock = 0) {
        Item item(ScriptableItem::GetItem(name));
        item.arti = arti;
        item.cantTradable = lock;
        p_->onlyOwnerSync->inventory.Set(static_cast<size_t>(slot), ItemSlot(item, amount));
    }
    // At the default step 50 frames are one second of game time; the timer checks below are
    // counted with that.
    static void Frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) FrameLoop::Step(dt);
    }
    // Press and release get a frame each, after one frame that runs before the position is read. A
    // tap therefore costs 3 frames, or 0.06 s, which counts toward any timer already running.
    static void Tap(SceneObject& o) {
        Frames(1);
        Input::SetMousePosition(o.GetComponent<RectTransform>()->screenPosition());
        Input::PressMouseButton(0);
        Frames(1);
        Input::ReleaseMouseButton(0);
        Frames(1);
    }
    static void Tap(Component& c) { Tap(c.sceneObject()); }

    Player* p_ = nullptr;
    Transform* canvas_ = nullptr;
    std::vector<std::string> sent_;
};

// The cell index is the bag slot, so it must lie in 0..27; nothing is checked here.
SceneObject& CellButton(MagicAnvil& a, int32_t i) { return *a.Cells()[static_cast<size_t>(i)]->mySlot; }

// Takes one panel through placing, taking back, a request without an answer, a success and a
// failure. The steps build on each other, since each reset must return the pieces for the next
// round of taps.
TEST_F(WorkshopPanels, TheAnvilPlacesPiecesShowsTheChanceAndResets) {
    Put(0, "sword_warrior", 1, 2);
    Put(1, "scroll_bus_middle", 3);
    Put(2, "kc_trina", 1);
    Put(3, "potion_health", 4);
    MagicAnvil& a = MagicAnvil::Create(*canvas_);
    a.sceneObject().SetActive(true);
    Frames(1);
    ASSERT_EQ(a.Cells().size(), 28u);
    EXPECT_FALSE(CellButton(a, 5).activeSelf()) << "an empty slot shows nothing";
    Tap(CellButton(a, 0));
    EXPECT_EQ(a.ItemSlot, 0);
    EXPECT_FALSE(CellButton(a, 0).activeSelf());
    // Shown levels are one above the stored ones: the stored 2 reads (+3) and the upgrade would
    // read (+4).
    EXPECT_NE(a.upgradeItemName->text().find("(+3)"), std::string::npos);
    EXPECT_NE(a.upgradeItemGecenName->text().find("(+4)"), std::string::npos);
    EXPECT_EQ(a.percent->text(), "") << "no scroll yet";
    Tap(CellButton(a, 1));
    Tap(CellButton(a, 1));  // a second upgrade scroll is refused while one is placed
    // The stack of 3 went down by one for the placed scroll; the refused second tap did not take
    // another.
    EXPECT_EQ(a.Cells()[1]->amount, 2);
    // The chance is kept in thousandths, so 700 is shown as 70.
    EXPECT_EQ(a.percent->text(), "Upgrade Chance: %70");
    Tap(CellButton(a, 2));
    EXPECT_EQ(a.percent->text(), "Upgrade Chance: %100") << "the trina makes +3 to +4 certain";
    // Tapping a placed piece takes it back: the chance falls to its value without the trina and
    // the cell's amount returns to 1.
    Tap(*a.trinaItem);
    EXPECT_EQ(a.percent->text(), "Upgrade Chance: %70");
    EXPECT_EQ(a.Cells()[2]->amount, 1);
    Tap(CellButton(a, 3));
    EXPECT_TRUE(!a.statSet && !a.removeCursed) << "a potion places nothing";

    Tap(*a.upgradeButton);
    ASSERT_EQ(sent_, std::vector<std::string>{"CmdArtiBas"});
    EXPECT_TRUE(a.itemBasildi);
    EXPECT_TRUE(a.ArkaEffect->activeSelf());
    Tap(*a.upgradeButton);
    EXPECT_EQ(sent_.size(), 1u) << "one request at a time";
    // No answer: given up 13 s after the press.
    Frames(640);
    EXPECT_TRUE(a.itemBasildi);
    Frames(20);
    EXPECT_FALSE(a.itemBasildi);
    EXPECT_EQ(a.ItemSlot, -1);
    EXPECT_FALSE(a.anvilItem->sceneObject().activeSelf());

    // An answer: the seal and the result for 3 s, then the grid again.
    Tap(CellButton(a, 0));
    Tap(CellButton(a, 1));
    Tap(*a.upgradeButton);
    // Stands in for the server's answer. Level 3 is the stored level, so the result piece reads
    // +4.
    a.ArtiSonuc(true, 3);
    EXPECT_TRUE(a.OnEffect->activeSelf());
    EXPECT_TRUE(a.SealUpgrated->activeSelf());
    EXPECT_FALSE(a.Duman1->activeSelf());
    EXPECT_TRUE(a.newItemArea->sceneObject().activeSelf());
    EXPECT_EQ(a.newItemArea->artiTXT->text(), "+4");
    // 140 frames are 2.8 s, inside the 3 s of the result; 20 more make 3.2 s.
    Frames(140);
    EXPECT_TRUE(a.itemBasildi);
    Frames(20);
    EXPECT_FALSE(a.itemBasildi);
    EXPECT_FALSE(a.newItemArea->sceneObject().activeSelf());
    // A refusal resets at once.
    Tap(CellButton(a, 0));
    Tap(CellButton(a, 1));
    Tap(*a.upgradeButton);
    a.ArtiSonuc(false, 0);
    EXPECT_TRUE(a.Duman1->activeSelf());
    EXPECT_FALSE(a.SealUpgrated->activeSelf());
    // 999 is the level the server sends with a refusal. No frame runs before the next check, so
    // the reset has to happen inside the call.
    a.ArtiSonuc(true, 999);
    EXPECT_FALSE(a.itemBasildi);
}

// Stat, curse and upgrade scrolls share one place. Taking the scroll back must clear the stat
// choice too, or the button would still send a scroll that is no longer laid.
TEST_F(WorkshopPanels, AStatScrollTakenBackIsNoLongerChosen) {
    Put(0, "sword_warrior", 1, 0);
    Put(1, "scroll_stat_str", 1);
    Put(2, "scroll_cursedRemoval", 1);
    MagicAnvil& a = MagicAnvil::Create(*canvas_);
    a.sceneObject().SetActive(true);
    Tap(CellButton(a, 0));
    Tap(CellButton(a, 1));
    EXPECT_TRUE(a.statSet);
    Tap(CellButton(a, 2));
    EXPECT_FALSE(a.removeCursed) << "one scroll in the scroll place";
    // busItem is the shared scroll place, so tapping it returns the stat scroll: the flag drops,
    // the slot goes back to -1 and the cell has its piece again.
    Tap(*a.busItem);
    EXPECT_FALSE(a.statSet);
    EXPECT_EQ(a.statSlot, -1);
    EXPECT_EQ(a.Cells()[1]->amount, 1);
    Tap(*a.upgradeButton);
    EXPECT_TRUE(sent_.empty()) << "no scroll left: the stat scroll is not sent";
    Tap(CellButton(a, 1));
    Tap(*a.upgradeButton);
    // The same button sends a different command with a stat scroll laid: CmdBonusBas and not
    // CmdArtiBas.
    EXPECT_EQ(sent_, std::vector<std::string>{"CmdBonusBas"});
}

// The break is two presses: putting in starts the rolling pictures, and the break button sends the
// request. The result picture then comes from the answer, not from the rolling.
TEST_F(WorkshopPanels, TheBreakPanelPutsInRollsAndShowsTheResult) {
    SceneObject& drops = SceneObject::Create("Drops");
    drops.SetTag("DropChancesManager");
    auto& dm = drops.AddComponent<DropChancesManager>();
    // Row 84 is the one read for the mattock, so the table needs 85 entries. With a single
    // candidate in it the rolling picture is the same in every frame and can be checked.
    dm.types.resize(85);
    ItemDropChance row;
    row.item = &ScriptableItem::GetItem(std::string("gorev_toz_mavi"));
    row.probability = 1;
    dm.types[84].dropChances = {row};
    Put(0, "sword_warrior", 1);  // class 2: not for the recycler
    Put(1, "silah_mattock", 1);
    ItemKirdir& k = ItemKirdir::Create(*canvas_, 1);
    k.sceneObject().SetActive(true);
    Frames(1);
    Tap(*k.Cells()[0]->mySlot);
    EXPECT_EQ(k.ItemSlot, -1);
    Tap(*k.Cells()[1]->mySlot);
    EXPECT_EQ(k.ItemSlot, 1);
    Tap(*k.itemArea);  // taken back
    EXPECT_EQ(k.ItemSlot, -1);
    Tap(*k.Cells()[1]->mySlot);
    Tap(*k.putInButton);
    EXPECT_TRUE(k.itemBasildi);
    Frames(10);
    EXPECT_EQ(k.newItemArea->img->sprite(), "itemicon_gorev_toz_mavi") << "the table's candidates roll by";
    Tap(*k.breakButton);
    EXPECT_EQ(sent_, std::vector<std::string>{"CmditemKirdir"});
    EXPECT_FALSE(k.refreshed);
    // The first press is still waiting for its answer, so this one must not send a second break.
    Tap(*k.breakButton);
    EXPECT_EQ(sent_.size(), 1u);
    ASSERT_EQ(Workshop::Filled(*p_, 1), true);
    // Goes through the handle in WorkshopState, the way the real client call finds the panel, so
    // this also proves that the panel registered itself there.
    WorkshopState::Of(*p_).itemKirdir.Get()->itemKirildi("gorev_toz_mavi");
    EXPECT_FALSE(k.itemBasildi);
    EXPECT_TRUE(k.newItemArea->sceneObject().activeSelf());
    // 30 frames are 0.6 s, just past the 0.5 s delay.
    Frames(30);
    EXPECT_TRUE(k.refreshed) << "rebuilt 0.5 s later";
}

// Follows the panel from the list of sets through a chosen set to the crafted reward. Ingredient
// rows are judged against the bag the client sees at the moment the set is loaded.
TEST_F(WorkshopPanels, TheCraftPanelShowsWhatIsHeld) {
    Put(0, "gorev_wolf_pelt", 3);
    Put(1, "sword_warrior", 1, 2);
    p_->onlyOwnerSync->gold = 500;
    UICraft& u = UICraft::Create(*canvas_);
    Frames(1);
    EXPECT_EQ(WorkshopState::Of(*p_).uiCraft.Get(), &u);
    // The panel asks for the list by itself after it is created; no tap is needed.
    EXPECT_EQ(sent_, std::vector<std::string>{"CmdLoadCraftSets"});
    u.LoadCraftSets({"craft_trina", "craft_unique_sword"}, {"kc_trina", "sword_unique_cz"});
    ASSERT_EQ(u.Buttons().size(), 2u);
    Tap(*u.Buttons()[1]);
    EXPECT_EQ(u.lastLoadedCraft, "craft_unique_sword");
    EXPECT_TRUE(u.Buttons()[1]->Seperator->activeSelf());
    EXPECT_FALSE(u.Buttons()[0]->Seperator->activeSelf());
    // A line is name, level, amount. Of 5 pelts 3 are held, so the row reads 3/5 and is not met;
    // the sword row asks for stored level 2, shown as (+3).
    u.LoadCraftSet("kc_trina", {"gorev_wolf_pelt,0,5", "sword_warrior,2,3"}, 1000);
    auto rows = u.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->GatherAmountText->text(), "3/5");
    EXPECT_FALSE(rows[0]->had);
    EXPECT_EQ(rows[1]->GatherAmountText->text(), "(+3)");
    EXPECT_TRUE(rows[1]->had) << "one copy at that level is enough whatever the number";
    EXPECT_EQ(u.CraftFeeText->text(), "1,000");
    EXPECT_EQ(u.CraftFeeText->color(), u.NotHaveColor);
    EXPECT_FALSE(u.CraftButton->interactable());
    // The reward and ingredient icons show their item's tooltip when tapped.
    ItemTooltip& tip = ItemTooltip::Create(*canvas_);
    // Hides the tooltip and clears its text before the tap, so a card left from an earlier tap
    // cannot pass for a new one.
    auto shown = [&](SceneObject& icon) {
        tip.tooltipPanel->SetActive(false);
        tip.koruyucu->SetActive(false);
        tip.tooltipPanelText->SetText("");
        Tap(icon);
        return tip.tooltipPanel->activeSelf() ? tip.tooltipPanelText->text() : std::string("(hidden)");
    };
    // Builds the expected card by asking the tooltip for the item directly, which keeps the test
    // free of the card's wording.
    auto of = [&](const std::string& item) {
        tip.ShowTooltipWithItemId(item);
        return tip.tooltipPanelHeader->text() + tip.tooltipPanelText->text();
    };
    const std::string trina = of("kc_trina"), pelt = of("gorev_wolf_pelt");
    // If both cards read the same, the two comparisons below would pass even with the icons mixed
    // up.
    EXPECT_NE(trina, pelt);
    auto shownCard = [&](SceneObject& icon) {
        const std::string body = shown(icon);
        return body == "(hidden)" ? body : tip.tooltipPanelHeader->text() + body;
    };
    EXPECT_EQ(shownCard(u.RewardItem->sceneObject()), trina);
    EXPECT_EQ(shownCard(rows[0]->GatherItemImage->sceneObject()), pelt);
    tip.tooltipPanel->SetActive(false);
    tip.koruyucu->SetActive(false);
    Put(0, "gorev_wolf_pelt", 5);
    u.LoadCraftSet("kc_trina", {"gorev_wolf_pelt,0,5"}, 0);
    EXPECT_TRUE(u.CraftButton->interactable()) << "the fee is not part of the test";
    EXPECT_EQ(u.CraftFeeText->text(), "");
    Tap(*u.CraftButton);
    Tap(*u.CraftButton);  // within 5 s: the panel's own wait
    // Counted, not compared as a whole, because the panel has already sent other commands. The two
    // taps are 0.06 s apart.
    EXPECT_EQ(std::count(sent_.begin(), sent_.end(), "CmdCraft"), 1);
    u.CraftedSuccess();
    Frames(1);
    EXPECT_TRUE(u.Rows().empty());
    EXPECT_EQ(u.RewardItem->sprite(), u.bosSlot);
    EXPECT_EQ(shown(u.RewardItem->sceneObject()), "(hidden)") << "an emptied reward shows nothing";
    EXPECT_EQ(u.Buttons().size(), 2u) << "the list stays";
}

// The grid holds bag slot numbers, not items: six places, -1 for an empty one. A tap fills the
// first empty place, and a stack of two can still be laid once only.
TEST_F(WorkshopPanels, TheCraftingGridSendsTheLaidSlots) {
    Put(2, "potion_health", 2);
    Put(4, "potion_mana", 1);
    UICrafting& g = UICrafting::Create(*canvas_);
    Frames(1);
    auto cell = [&](int i) -> SceneObject& { return g.bag->transform().children()[static_cast<size_t>(i)]->sceneObject(); };
    Tap(cell(2));
    Tap(cell(2));  // the same slot once
    Tap(cell(4));
    Tap(cell(7));  // empty
    EXPECT_EQ(g.indices, (std::vector<int32_t>{2, 4, -1, -1, -1, -1}));
    Tap(*g.craftButton);
    EXPECT_EQ(sent_, std::vector<std::string>{"CmdCraft"});
    // The places are cleared with the sending and do not wait for an answer.
    EXPECT_EQ(g.indices[0], -1);

    // Drops on the places: from the bag (a slot laid once), between places, and off the grid.
    DragRouting::Register();
    // This installs the hook through which the drag routing reaches the open grid's places.
    RegisterWorkshopFeature();
    // The pair is bag slot, then place. Slot 4 goes to place 3; the next drop repeats slot 4 and
    // is ignored, and place 9 lies outside 0..5.
    DragRouting::Call(*p_, "OnDragAndDrop_InventorySlot_CraftingIngredientSlot", {4, 3});
    DragRouting::Call(*p_, "OnDragAndDrop_InventorySlot_CraftingIngredientSlot", {4, 1});
    DragRouting::Call(*p_, "OnDragAndDrop_InventorySlot_CraftingIngredientSlot", {2, 9});
    EXPECT_EQ(g.indices, (std::vector<int32_t>{-1, -1, -1, 4, -1, -1}));
    // Here both numbers are places: the content of place 3 moves to place 0 and place 3 is left
    // with -1.
    DragRouting::Call(*p_, "OnDragAndDrop_CraftingIngredientSlot_CraftingIngredientSlot", {3, 0});
    EXPECT_EQ(g.indices, (std::vector<int32_t>{4, -1, -1, -1, -1, -1}));
    DragRouting::Call(*p_, "OnDragAndClear_CraftingIngredientSlot", {0});
    EXPECT_EQ(g.indices, std::vector<int32_t>(6, -1));
    g.sceneObject().SetActive(false);
    DragRouting::Call(*p_, "OnDragAndDrop_InventorySlot_CraftingIngredientSlot", {4, 0});
    EXPECT_EQ(g.indices[0], -1) << "a closed grid takes no drops";
    // The hooks are global and would otherwise carry over into the next test.
    DragRoutingHooks::ResetForTests();
}

// Effect 1 is fire, 2 is ice and 5 means no element. The preview keeps the damage of 20 from the
// stat table and changes the element's name.
TEST_F(WorkshopPanels, TheElementPanelPreviewsTheChange) {
    Put(1, "sword_warrior", 1, 0);
    Put(2, "scroll_element_ice", 1);
    ItemSlot s = *Workshop::SlotAt(*p_, 1);
    s.item.effect1 = 1;
    s.item.effect2 = 5;
    p_->onlyOwnerSync->inventory.Set(1, s);
    UIElementalBonusPanel& u = UIElementalBonusPanel::Create(*canvas_);
    u.itemSlot->OnDragAndDrop_InventorySlot({2});  // a scroll on the item place: ignored
    // An empty choice is 0 in this panel, not -1, so this shows that the scroll in slot 2 was not
    // taken as the item.
    EXPECT_EQ(u.selectedSlot, 0);
    // The scroll's slot comes first, then the item's.
    u.SetPanel(2, 1);
    EXPECT_EQ(u.selectedSlot, 1);
    EXPECT_EQ(u.selectedScrollSlot, 2);
    Frames(1);
    EXPECT_EQ(u.fromItem->text(), "Fire: 20");
    EXPECT_EQ(u.toItem->text(), "Ice: 20");
    Tap(*u.sendButton);
    EXPECT_TRUE(sent_.empty()) << "a single-element item with an element needs the removal first";
    // The panel still points at slot 2, so the swapped scroll counts without choosing it again:
    // the slot is read at the press.
    Put(2, "scroll_element_remove", 1);
    Tap(*u.sendButton);
    EXPECT_EQ(sent_, std::vector<std::string>{"CmdChangeElementOfItem"});
    u.Reset();
    EXPECT_EQ(u.itemSlot->image->color(), u.itemSlot->colorHide);
    EXPECT_EQ(u.selectedSlot, 0);
}

// The bag's drop of an element scroll onto an equipment item opens the panel with both; any
// other pair opens nothing. A second drop reuses the panel.
TEST_F(WorkshopPanels, AnElementScrollDroppedOnEquipmentOpensThePanel) {
    DragRouting::Register();
    RegisterWorkshopFeature();
    Put(1, "sword_warrior", 1);
    Put(2, "scroll_element_fire", 1);
    Put(3, "potion_health", 2);
    Put(4, "sword_warrior", 1);
    const std::string drop = "OnDragAndDrop_InventorySlot_InventorySlot";
    // Scroll onto potion, potion onto sword, and sword onto scroll: the last shows that the
    // direction matters. The search includes closed panels, so not even a hidden one may have been
    // created.
    for (auto [from, onto] : {std::pair{2, 3}, std::pair{3, 1}, std::pair{1, 2}}) {
        DragRouting::Call(*p_, drop, {from, onto});
        EXPECT_EQ(Scene::FindComponent<UIElementalBonusPanel>(true), nullptr) << from << " onto " << onto;
    }
    DragRouting::Call(*p_, drop, {2, 1});
    UIElementalBonusPanel* u = Scene::FindComponent<UIElementalBonusPanel>(true);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->sceneObject().activeInHierarchy());
    EXPECT_EQ(u->selectedScrollSlot, 2);
    EXPECT_EQ(u->selectedSlot, 1);
    EXPECT_EQ(WorkshopState::Of(*p_).elementalBonusPanel.Get(), u);
    // Closing keeps the panel alive. The next drop must open this one again with the other sword
    // in slot 4, not create a second.
    u->sceneObject().SetActive(false);
    DragRouting::Call(*p_, drop, {2, 4});
    EXPECT_EQ(Scene::FindComponents<UIElementalBonusPanel>(true).size(), 1u);
    EXPECT_TRUE(u->sceneObject().activeSelf());
    EXPECT_EQ(u->selectedSlot, 4);
    DragRoutingHooks::ResetForTests();
}

// An offer line is name, price, amount, days, level. With days set the amount text shows them, so
// the second offer reads 7d, while the first has 0 days and reads 5.
TEST_F(WorkshopPanels, TheSymbolMarketListsOffersAndFollowsTheCount) {
    Put(0, "gorev_AverdGahSymbol", 12);
    UISymbolMarket& m = UISymbolMarket::Create(*canvas_);
    Frames(1);
    EXPECT_TRUE(m.loading->activeSelf());
    m.ShowMarketItems({"scroll_bus,3,5,0,1", "sword_warrior,10,1,7,2"});
    EXPECT_FALSE(m.loading->activeSelf());
    auto offers = m.Offers();
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0]->itemAmont->text(), "5");
    EXPECT_EQ(offers[1]->itemAmont->text(), "7d");
    EXPECT_EQ(offers[1]->itemPrice->text(), "10");
    Frames(2);
    EXPECT_EQ(m.averdGahSymbolCount->text(), "12");
    // A purchase brings the loading cover back until an answer takes it away.
    Tap(offers[1]->sceneObject().transform().Find("buy")->sceneObject());
    EXPECT_TRUE(m.loading->activeSelf());
    EXPECT_EQ(sent_.back(), "CmdBuyAverdGahSymbolMarket");
    m.DisableLoading();
    EXPECT_FALSE(m.loading->activeSelf());
    Put(0, "gorev_AverdGahSymbol", 2);
    // 55 frames are 1.1 s, enough for one refresh of the count.
    Frames(55);
    EXPECT_EQ(m.averdGahSymbolCount->text(), "2") << "within a second";
}

// Lock value 2 shows the mark and can be switched back; value 1 shows no mark and keeps the button
// off. The panel reads the bag again at intervals, so 30 frames, or 0.6 s, pass before each check.
TEST_F(WorkshopPanels, TheLockPanelMarksFollowTheBagAndTheButtonFollowsTheChoice) {
    Put(0, "sword_warrior", 1, 0, 2);
    Put(1, "sword_warrior", 1, 0, 1);
    Put(2, "gorev_toz_mavi", 3);  // not sellable: cannot be chosen
    LockItemUI& u = LockItemUI::Create(*canvas_);
    Frames(2);
    EXPECT_TRUE(u.Cell(0)->Locked->activeSelf());
    EXPECT_FALSE(u.Cell(1)->Locked->activeSelf());
    EXPECT_FALSE(u.Cell(2)->button->interactable());
    Tap(*u.Cell(1)->button);
    Frames(30);
    EXPECT_FALSE(u.button->interactable()) << "bound for another reason";
    Tap(*u.Cell(0)->button);
    Frames(30);
    EXPECT_TRUE(u.button->interactable());
    EXPECT_EQ(u.ButtonHover->color(), u.unLockColor);
    // The chosen slot is still 0. Just the item's lock changed, and the button turns from
    // unlocking to locking without another tap.
    Put(0, "sword_warrior", 1, 0, 0);
    Frames(30);
    EXPECT_FALSE(u.Cell(0)->Locked->activeSelf());
    EXPECT_EQ(u.ButtonHover->color(), u.lockColor);
    u.passcode->SetText("12345");
    Tap(*u.button);
    EXPECT_FALSE(u.SellPanelResponse->activeSelf()) << "five characters send nothing";
    u.Answered();
    EXPECT_TRUE(u.SellPanelResponseButton->interactable());
}

}  // namespace
