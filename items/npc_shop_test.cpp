// The shop commands over a small item table: prices from the table or the definition, the
// king's tax on sales, the "NPCSELL" row and the refusals.
#include "items/npc_shop.h"

#include "entities/entity_test_fixture.h"
#include "entities/npc.h"
#include "foundation/item_manager.h"
#include "foundation/scriptable_item.h"
#include "items/drag_routing.h"
#include "items/item_services.h"
#include "items/npc_shop_panels.h"
#include "foundation/utils.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

namespace {

// Fixture with one living merchant and a buyer of nation 1, who targets it from three units along
// x. The sale list is addressed by index in the tests: 0 potion_health, 1 potion_mana, 2
// sword_warrior, 3 bag_inventory, so a new entry belongs at the end.
class ShopTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        ItemServices::ResetForTests();
        // Both rates are equal, so the expected tax is the same whichever of the two entries is
        // read.
        ItemServices::Settings().Taxes = {4.0f, 4.0f};
        SceneObject& tables = SceneObject::Create("ItemManager");
        tables.SetTag("ItemManager");
        // Health potions and upgrade scrolls priced by the table; the mana potion and the sword by their definitions.
        tables.AddComponent<ItemManager>().Load(R"({"items":[
            {"Num":"I00000001","strName":"potion_health","BuyPrice":100},
            {"Num":"I00000034","strName":"scroll_upgrade","BuyPrice":100},
            {"Num":"IT0000001","strName":"bag_inventory","BuyPrice":2000000000}]})");
        SceneObject& o = SceneObject::Create("Merchant");
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        npc_ = &o.AddComponent<Npc>();
        npc_->healthMax = 100;
        npc_->SetHealth(100);
        for (const char* n : {"potion_health", "potion_mana", "sword_warrior", "bag_inventory"})
            sale_.push_back(&ScriptableItem::GetItem(std::string(n)));
        // Another NPC gets no list at all. The lambda holds this fixture, which is why TearDown
        // clears the hook.
        NpcShopHooks::Current().SaleItems = [this](Npc& n) { return &n == npc_ ? &sale_ : nullptr; };
        logRows_.clear();
        // Flattens a log row into one string with "|" between the fields, so a test compares the
        // whole row in one expectation.
        EntityHooks::Current().InsertLog = [this](const std::string& a, const std::string& b, const std::string& kind,
                                                  const std::string& ids, const std::string& names, int64_t money) {
            logRows_.push_back(a + "|" + b + "|" + kind + "|" + ids + "|" + names + "|" + std::to_string(money));
        };
        p_ = &MakePlayer("Buyer");
        p_->nation = 1;
        p_->SetTarget(npc_);
        p_->transform().SetPosition({3, 0, 0});
    }
    void TearDown() override {
        NpcShopHooks::Current().SaleItems = nullptr;
        EntityScene::TearDown();
    }

    int64_t Gold() const { return p_->onlyOwnerSync->gold.Get(); }
    void SetGold(int64_t g) { p_->onlyOwnerSync->gold = g; }
    // Writes the slot directly, past the rules for adding items, and replaces what lay there. The
    // fixed identity keeps the logged ids predictable. In the selling test cantTradable 1 marks a
    // bound item and 2 a locked one.
    void Put(int32_t slot, const std::string& name, int32_t amount, uint8_t cantTradable = 0) {
        Item item(ScriptableItem::GetItem(name));
        item.cantTradable = cantTradable;
        item.IdentifyID = "ABCDEFG";
        p_->onlyOwnerSync->inventory.Set(static_cast<size_t>(slot), ItemSlot(item, amount));
    }
    int32_t Amount(int32_t slot) const { return p_->onlyOwnerSync->inventory[static_cast<size_t>(slot)].amount; }

    Npc* npc_ = nullptr;
    Player* p_ = nullptr;
    std::vector<const ScriptableItem*> sale_;
    std::vector<std::string> logRows_;
};

// One purse runs through three purchases: 10000 - 5 x 100 = 9500, then - 2 x 50 = 9400, then -
// 1000 for the sword = 8400. The stackable potion carries the shared identity "q", while the sword
// must get its own of seven characters.
TEST_F(ShopTest, BuyingPricesByTableOrDefinitionAndGivesIdentities) {
    SetGold(10000);
    NpcShop::CmdNpcBuyItem(*p_, 0, 5);  // table: 5 x 100
    EXPECT_EQ(Gold(), 9500);
    EXPECT_EQ(p_->InventoryCountWithName("potion_health"), 5);
    EXPECT_EQ(p_->onlyOwnerSync->inventory[0].item.IdentifyID, "q");
    NpcShop::CmdNpcBuyItem(*p_, 1, 2);  // no row: the definition's buyPrice 50
    EXPECT_EQ(Gold(), 9400);
    NpcShop::CmdNpcBuyItem(*p_, 2, 1);
    EXPECT_EQ(Gold(), 8400);
    const int32_t sword = p_->GetInventoryIndexByName("sword_warrior");
    ASSERT_GE(sword, 0);
    const std::string id = p_->onlyOwnerSync->inventory[static_cast<size_t>(sword)].item.IdentifyID;
    EXPECT_EQ(id.size(), 7u);
    EXPECT_NE(id, "q");
}

TEST_F(ShopTest, BuyingRefusals) {
    struct Case {
        const char* what;
        int32_t index, amount;
        int64_t gold;
        bool moving;
    };
    // Every row breaks one condition and leaves the others in order, so a refusal can only come
    // from the named one. With 199 gold, two potions at 100 are a single coin out of reach.
    const Case cases[] = {
        {"no amount", 0, 0, 100000, false},
        {"negative amount", 0, -3, 100000, false},
        {"over maxStack 1", 2, 5, 100000, false},
        {"negative index", -1, 1, 100000, false},
        {"huge index", 1 << 30, 1, 100000, false},
        {"too little gold", 0, 2, 199, false},
        {"moving", 0, 1, 100000, true},
    };
    for (const Case& c : cases) {
        SetGold(c.gold);
        // Set for each row, so the moving case can't leak into another one.
        p_->GetComponent<FastSync>()->state = static_cast<int32_t>(c.moving ? StateEnum::MOVING : StateEnum::IDLE);
        NpcShop::CmdNpcBuyItem(*p_, c.index, c.amount);
        EXPECT_EQ(Gold(), c.gold) << c.what;
        EXPECT_EQ(p_->InventorySlotsFree(), 28) << c.what;
    }
    p_->GetComponent<FastSync>()->state = static_cast<int32_t>(StateEnum::IDLE);
    // A table price near the 32-bit top stays exact in 64 bits.
    SetGold(2000000000);
    // The purse equals the price exactly, which must be enough and leave 0.
    NpcShop::CmdNpcBuyItem(*p_, 3, 1);
    EXPECT_EQ(Gold(), 0);
    // Out of reach, and a dead NPC.
    SetGold(1000);
    // 4.5 units is too far. The buyer then steps to 4, which is within reach, so the next refusal
    // rests on the NPC's health alone.
    p_->transform().SetPosition({4.5f, 0, 0});
    NpcShop::CmdNpcBuyItem(*p_, 0, 1);
    p_->transform().SetPosition({4, 0, 0});
    npc_->SetHealth(0);
    NpcShop::CmdNpcBuyItem(*p_, 0, 1);
    EXPECT_EQ(Gold(), 1000);
    npc_->SetHealth(100);
    // The same call succeeds once the NPC lives again, which proves that position, gold and bag
    // were no obstacle in the refusal before it.
    NpcShop::CmdNpcBuyItem(*p_, 0, 1);
    EXPECT_EQ(Gold(), 900) << "exactly at reach";
}

// Whole-number division makes one scroll worth 100 / 6 = 16, so 20 of them bring 320 and, less the
// tax of 12, 308. The tax counts full hundreds: 320 gives 3 x 4, while the 40 for the potions
// gives none.
TEST_F(ShopTest, SellingPaysLessTheKingsTaxAndLogsOneRow) {
    Put(0, "scroll_upgrade", 20);            // 20 x (100 / 6) = 320, tax 4 x 3 = 12
    Put(1, "potion_mana", 3, 1);             // bound: sells for nothing, no tax
    Put(2, "potion_mana", 3, 2);             // locked: kept
    Put(3, "potion_mana", 4);                // no row: 4 x sellPrice 10 = 40, tax 0
    Put(4, "gorev_wolf_pelt", 5);            // quest items are not sellable: kept
    // One tax of 12 is booked (a tenth to the nation's case); taxes of 0 book nothing.
    ItemServices::Settings().ElfNationCase = 0;
    // Index 0 is listed twice and must pay once. -1, -7, 99 and 1 << 30 name no filled slot and
    // must be passed over without stopping the rest of the list.
    NpcShop::CmdNpcSellItem(*p_, {0, -1, 0, 1, 2, 3, 4, 99, -7, 1 << 30});
    EXPECT_EQ(Gold(), 308 + 0 + 40);
    EXPECT_EQ(Amount(0), 0);
    EXPECT_EQ(Amount(1), 0);
    EXPECT_EQ(Amount(2), 3);
    EXPECT_EQ(Amount(3), 0);
    EXPECT_EQ(Amount(4), 5);
    // A tenth of 12 is 1 in whole numbers.
    EXPECT_EQ(ItemServices::Settings().ElfNationCase, 1);
    ASSERT_EQ(logRows_.size(), 1u);
    // The bound potions appear in the row although they brought nothing, since they left the bag;
    // the locked and the quest items are absent. Each id and name is preceded by a comma, and the
    // money is the sum after tax, 308 + 0 + 40.
    EXPECT_EQ(logRows_[0],
              "Buyer|Buyer|NPCSELL|,ABCDEFG,ABCDEFG,ABCDEFG|,scroll_upgrade(+0)-20pcs,potion_mana(+0)-3pcs,"
              "potion_mana(+0)-4pcs|348");
}

TEST_F(ShopTest, SellingNeedsTheShopAtHandAndStandingStill) {
    Put(0, "scroll_upgrade", 20);
    p_->GetComponent<FastSync>()->state = static_cast<int32_t>(StateEnum::MOVING);
    NpcShop::CmdNpcSellItem(*p_, {0});
    // Back to idle before the target is dropped, so that the second call can fail only for the
    // missing target.
    p_->GetComponent<FastSync>()->state = static_cast<int32_t>(StateEnum::IDLE);
    p_->SetTarget(nullptr);
    NpcShop::CmdNpcSellItem(*p_, {0});
    EXPECT_EQ(Amount(0), 20);
    EXPECT_EQ(Gold(), 0);
    EXPECT_TRUE(logRows_.empty());
}

// Both sources of a price for one piece: the scroll's table row gives 100 / 6 = 16, and the potion
// without a row gives its definition's sellPrice of 10. No tax is taken off here.
TEST_F(ShopTest, TheSellingPreviewCountsOnePiece) {
    const ItemManager* m = NpcShop::SceneItemManager();
    EXPECT_EQ(NpcShop::SellValue(m, ScriptableItem::GetItem(std::string("scroll_upgrade")), 1), 16);
    EXPECT_EQ(NpcShop::SellValue(m, ScriptableItem::GetItem(std::string("potion_mana")), 1), 10);
}

// Joins the client panels to the server commands in one process: the hooks call the command bodies
// directly, so a click changes the buyer's gold and bag before Invoke returns.
class ShopPanelTest : public ShopTest {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        NetSide::clientActive = true;
        RegisterUIComponents();
        Utils::ClientLocalPlayerHook() = [this] { return p_; };
        auto& c = NpcShopClientCommands::Current();
        c.NpcBuyItem = [](Player& p, int32_t i, int32_t n) { NpcShop::CmdNpcBuyItem(p, i, n); };
        c.NpcSellItem = [](Player& p, const std::vector<int32_t>& l) { NpcShop::CmdNpcSellItem(p, l); };
        canvas_ = &Scene::CreateFromJson({{"name", "Canvas"}, {"components", {{{"type", "RectTransform"}}}}}).transform();
    }
    void TearDown() override {
        // This hook captures the fixture and hands out its player, so it is cleared before the
        // base class takes the scene down.
        Utils::ClientLocalPlayerHook() = nullptr;
        NpcShopClientCommands::ResetForTests();
        NetSide::clientActive = false;
        ShopTest::TearDown();
    }
    Transform* canvas_ = nullptr;
};

TEST_F(ShopPanelTest, SellPanelCollectsPlacesPreviewsOnePieceAndSellsTheStacks) {
    UINpcSell& ui = UINpcSell::Create(*canvas_);
    FrameLoop::Step(0.02);
    Put(0, "scroll_upgrade", 20);
    Put(1, "potion_mana", 4);
    ui.AddSellIndex(0);
    // Adding the same slot again must not use up a second place, hence two places taken and not
    // three.
    ui.AddSellIndex(0);
    ui.AddSellIndex(1);
    EXPECT_EQ(std::count(ui.sellIndex.begin(), ui.sellIndex.end(), -1), NpcShop::kSellPlaces - 2);
    FrameLoop::Step(0.02);
    // The preview differs from the payout on purpose of the check: it shows 26, while the sale
    // below pays for whole stacks, 308 + 40.
    EXPECT_EQ(ui.totalPrice, 16 + 10) << "one piece per place, no tax";
    EXPECT_EQ(ui.sellCostsText->text(), "26");
    EXPECT_EQ(ui.itemSlots[0]->sprite(), ScriptableItem::GetItem(std::string("scroll_upgrade")).image);
    ASSERT_TRUE(ui.sellButton->sceneObject().activeSelf());
    ui.sellButton->onClick.Invoke();
    EXPECT_EQ(Gold(), 308 + 40);
    EXPECT_EQ(std::count(ui.sellIndex.begin(), ui.sellIndex.end(), -1), NpcShop::kSellPlaces);
    FrameLoop::Step(0.02);
    EXPECT_FALSE(ui.sellButton->sceneObject().activeSelf());
    // Sixteen places at most; a place's button frees it.
    for (int32_t i = 0; i < 20; ++i) ui.AddSellIndex(i);
    // Of 20 offered indexes the first 16 fit and the rest are dropped, so the last place holds 15.
    // The bag slots are empty by now, so a place takes an index whether or not an item lies there.
    EXPECT_EQ(ui.sellIndex.back(), 15);
    // The children of content stand in the order of the places, so child 3 clears sellIndex[3].
    ui.content->transform().children()[3]->sceneObject().GetComponent<Button>()->onClick.Invoke();
    EXPECT_EQ(ui.sellIndex[3], -1);
    // Away from the NPC the panel hides.
    p_->transform().SetPosition({9, 0, 0});
    FrameLoop::Step(0.02);
    EXPECT_FALSE(ui.panel->activeSelf());
}

// Through the slot drag component, as the pointer does it: bag slots dropped on a place, then a
// place dragged off onto nothing. The routing table is filled twice, as every feature
// registration may do.
TEST_F(ShopPanelTest, DraggedSellableSlotsGoIntoThePlacesAndADraggedOffPlaceComesOut) {
    UINpcSell& ui = UINpcSell::Create(*canvas_);
    FrameLoop::Step(0.02);
    DragRouting::Register();
    DragRouting::Register();
    Put(0, "potion_mana", 4);
    Put(1, "bag_inventory", 1);  // not sellable
    // The object's name carries the slot index as text and its tag the kind of slot, so both must
    // be right for a drop to be routed.
    auto slot = [&](const char* tag, int32_t index) -> UIDragAndDropable& {
        SceneObject& o = SceneObject::Create(std::to_string(index), canvas_);
        o.SetTag(tag);
        return o.AddComponent<UIDragAndDropable>();
    };
    UIDragAndDropable& place = slot("NpcSellSlot", 0);
    // Only slot 0 holds something sellable: slot 1 has the unsellable bag, 5 is empty, and -1 and
    // 99 name no slot with an item.
    for (int32_t from : {0, 1, 5, -1, 99}) {
        UIDragAndDropable& bag = slot("InventorySlot", from);
        PointerEventData e;
        e.pointerDrag = &bag.sceneObject();
        bag.OnBeginDrag(e);
        // The drop comes before the end of the drag, the order in which a pointer release delivers
        // them.
        place.OnDrop(e);
        bag.OnEndDrag(e);
    }
    EXPECT_EQ(ui.sellIndex[0], 0);
    EXPECT_EQ(std::count(ui.sellIndex.begin(), ui.sellIndex.end(), -1), NpcShop::kSellPlaces - 1);
    PointerEventData off;
    off.pointerDrag = &place.sceneObject();
    // No OnDrop comes between begin and end, and that is what makes this a drag onto nothing.
    place.OnBeginDrag(off);
    place.OnEndDrag(off);
    EXPECT_EQ(ui.sellIndex[0], -1);
}

TEST_F(ShopPanelTest, BuyWindowSendsTheChoiceAndTypedAmountThenResets) {
    UINpcTrading& ui = UINpcTrading::Create(*canvas_);
    SetGold(1000);
    // The list buttons exist only after a frame, because the window builds them in its update.
    FrameLoop::Step(0.02);
    ASSERT_EQ(ui.Buttons().size(), sale_.size());
    ui.Buttons()[0]->onClick.Invoke();
    ui.amount->SetText("3");
    ui.buyButton->onClick.Invoke();
    EXPECT_EQ(p_->InventoryCountWithName("potion_health"), 3);
    EXPECT_EQ(Gold(), 700);
    EXPECT_EQ(ui.selectedIndex, -1);
    EXPECT_EQ(ui.amount->text(), "1");
    // The amount is a valid "1" after the reset, so only the missing selection can hold this click
    // back.
    ui.buyButton->onClick.Invoke();  // nothing chosen: nothing sent
    EXPECT_EQ(Gold(), 700);
}

}  // namespace
