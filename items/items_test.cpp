// Inventory moves and loot: bag pages, split, merge, all-or-nothing takes,
// bank texts, worn-item expiry, gold shares, tax, loot rights and the loot turn.
#include "entities/entity_test_fixture.h"
#include "items/inventory.h"
#include "items/item_calls.h"
#include "net/fixed_call_ids.h"
#include "items/item_services.h"
#include "items/loot.h"
#include "entities/scriptable_skill.h"
#include "entities/usable_items.h"
#include "platform/engine/dates.h"

namespace {

// Starts each test from reset services with both tax values at 4, so tests that expect untaxed
// gold set them to zero themselves. Chat log lines go to lines_ as "player text" in the order they
// arrive, which lets a test check who was told and when.
class ItemsTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        ItemServices::ResetForTests();
        ItemServices::Settings().Taxes = {4.0f, 4.0f};
        lines_.clear();
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& t) {
            lines_.push_back(p.entityName() + " " + t);
        };
    }
    // Fills the bag to at least 50 slots and the equipment to at least 25, so the extra pages from
    // slot 30 on and the worn bags at 23 and 24 exist.
    Player& Bagged(const std::string& name) {
        Player& p = MakePlayer(name);
        auto& inv = p.GetComponent<OnlyOwnerSync>()->inventory;
        while (inv.size() < 50) inv.Add(ItemSlot());
        while (p.equipment.size() < 25) p.equipment.Add(ItemSlot());
        p.GhostMode = false;
        p.nation = 1;
        return p;
    }
    static SyncList<ItemSlot>& Inv(Entity& e) { return e.GetComponent<OnlyOwnerSync>()->inventory; }
    static ItemSlot Stack(const std::string& item, int32_t n) { return ItemSlot(Item(ScriptableItem::GetItem(item)), n); }
    // Gold and items go into the monster's own OnlyOwnerSync, the component players use too, and
    // health is set to 0 last, once the loot is in place.
    Monster& Corpse(int64_t gold, std::vector<ItemSlot> items = {}) {
        Monster& m = MakeMonster("Corpse");
        m.GetComponent<OnlyOwnerSync>()->gold = gold;
        for (auto& s : items) Inv(m).Add(s);
        m.SetHealth(0);
        return m;
    }
    static int64_t Gold(Entity& e) { return e.GetComponent<OnlyOwnerSync>()->gold.Get(); }
    static void Party(std::vector<Player*> members) {
        std::vector<std::string> names;
        for (Player* p : members) names.push_back(p->entityName());
        for (Player* p : members) p->party.members = names;
    }
    std::vector<std::string> lines_;
};

// Moving 30 to 45 or 30 to 35 needs one particular worn bag, 3 to 20 none. For 30 to 45 the loop
// tries no bag, then slot 23, then slot 24, and only the last may move the stack.
TEST_F(ItemsTest, SwapNeedsTheBagOfThePagesItTouches) {
    struct Case {
        int32_t from, to;
        int bag;  // equipment slot that must hold a bag; 0 = none
    };
    for (Case c : {Case{30, 45, 24}, Case{30, 35, 23}, Case{3, 20, 0}}) {
        Player& p = Bagged("P" + std::to_string(c.from) + "_" + std::to_string(c.to));
        Inv(p).Set(c.from, Stack("potion_health", 3));
        for (int worn : {0, 23, 24}) {
            if (worn) p.equipment.Set(worn, Stack("bag_inventory", 1));
            Inventory::CmdSwapInventoryInventory(p, c.from, c.to);
            bool moved = Inv(p)[c.to].amount == 3;
            EXPECT_EQ(moved, c.bag == 0 || worn == c.bag) << c.from << "->" << c.to << " bag " << worn;
            // The source slot is empty after a move, so further tries would prove nothing.
            if (moved) break;
            p.equipment.Set(worn, ItemSlot());
        }
    }
    Player& p = Bagged("Self");
    Inv(p).Set(2, Stack("potion_health", 3));
    Inventory::CmdSwapInventoryInventory(p, 2, 2);
    // The size is one past the last valid index. Like the same-slot and the negative call around
    // it, this must leave the stack of 3 where it is.
    Inventory::CmdSwapInventoryInventory(p, 2, static_cast<int32_t>(Inv(p).size()));
    Inventory::CmdSwapInventoryInventory(p, -1, 2);
    EXPECT_EQ(Inv(p)[2].amount, 3);
}

// With the shipped warrior locations a weapon goes on, comes off into an empty slot and goes
// back on; a dead player, a stall or a bag slot taken off into nothing changes nothing.
TEST_F(ItemsTest, WeaponGoesOnComesOffAndGoesBackOn) {
    ItemServices::Current().CanEquip = &UsableItems::CanEquip;
    Player& p = Bagged("Knight");
    UseShippedEquipment(p);
    Inv(p).Set(0, Stack("sword_warrior", 1));
    // The second round proves that an equipment slot emptied by a swap takes the weapon again.
    for (int round = 0; round < 2; ++round) {
        Inventory::CmdSwapInventoryEquip(p, 0, 6);
        EXPECT_EQ(p.equipment[6].amount, 1) << round;
        EXPECT_EQ(p.equipment[6].item.name(), "sword_warrior");
        EXPECT_LE(Inv(p)[0].amount, 0);
        Inventory::CmdSwapInventoryEquip(p, 0, 6);  // the empty slot takes it off
        EXPECT_LE(p.equipment[6].amount, 0) << round;
        EXPECT_EQ(Inv(p)[0].item.name(), "sword_warrior");
    }
    Inventory::CmdSwapInventoryEquip(p, 0, 8);  // not in the shield hand
    EXPECT_EQ(Inv(p)[0].amount, 1);
    p.equipment.Set(23, Stack("bag_inventory", 1));
    // Bag slot 1 is empty, so a swap would take the worn bag off; it must stay on.
    Inventory::CmdSwapInventoryEquip(p, 1, 23);
    EXPECT_EQ(p.equipment[23].amount, 1);
    p.SetHealth(0);
    Inventory::CmdSwapInventoryEquip(p, 0, 6);
    EXPECT_LE(p.equipment[6].amount, 0);
}

TEST_F(ItemsTest, SplitAndMergeRules) {
    Player& p = Bagged("Ayla");
    Inv(p).Set(0, Stack("potion_health", 1));
    Inventory::CmdInventorySplit(p, 0, 1);
    EXPECT_EQ(Inv(p)[1].amount, 0);
    Inv(p).Set(0, Stack("potion_health", 5));
    Inv(p).Set(2, Stack("potion_mana", 1));
    Inventory::CmdInventorySplit(p, 0, 2);  // target not empty
    EXPECT_EQ(Inv(p)[0].amount, 5);
    // Halving 5 moves 2 and leaves 3: the odd item stays in the source.
    Inventory::CmdInventorySplit(p, 0, 1);
    EXPECT_EQ(Inv(p)[0].amount, 3);
    EXPECT_EQ(Inv(p)[1].amount, 2);

    Inv(p).Set(3, Stack("potion_health", 7));
    Inventory::CmdInventorySplitWithCount(p, 3, 7);  // must hold more than Count
    EXPECT_EQ(Inv(p)[3].amount, 7);
    // 4 of 7 move and 3 stay. Slots 0 to 3 are taken by now, so the new stack goes to slot 4.
    Inventory::CmdInventorySplitWithCount(p, 3, 4);
    EXPECT_EQ(Inv(p)[3].amount, 3);
    EXPECT_EQ(Inv(p)[4].amount, 4);  // first empty main-page slot

    // Merge: 15 into 10 with a stack limit of 20 leaves 5; different expiry: nothing.
    Inv(p).Set(5, Stack("potion_health", 15));
    Inv(p).Set(6, Stack("potion_health", 10));
    Inventory::CmdInventoryMerge(p, 5, 6);
    EXPECT_EQ(Inv(p)[5].amount, 5);
    EXPECT_EQ(Inv(p)[6].amount, 20);
    ItemSlot dated = Stack("potion_health", 2);
    dated.item.lastTime = "01.01.2031 10:00";
    Inv(p).Set(7, dated);
    // Slot 5 holds 5 of at most 20, so room is not what stops this merge.
    Inventory::CmdInventoryMerge(p, 7, 5);
    EXPECT_EQ(Inv(p)[7].amount, 2);
    EXPECT_EQ(Inv(p)[5].amount, 5);
}

// Slots 0 to 27 are the main page. With them full the split is refused, although slot 30 further
// on in the bag is free.
TEST_F(ItemsTest, SplitByCountNeedsAnEmptyMainPageSlot) {
    Player& p = Bagged("Ayla");
    for (int i = 0; i < 28; ++i) Inv(p).Set(i, Stack("potion_health", 5));
    Inventory::CmdInventorySplitWithCount(p, 0, 2);
    EXPECT_EQ(Inv(p)[0].amount, 5);
    EXPECT_EQ(Inv(p)[30].amount, 0);
}

TEST_F(ItemsTest, DecreaseTakesAllOrNothing) {
    Player& p = Bagged("Ayla");
    Inv(p).Set(2, Stack("potion_health", 4));
    Inv(p).Set(9, Stack("potion_health", 3));
    // 4 and 3 make 7, short of 10, so the total has to be known before the first slot is changed.
    EXPECT_FALSE(Inventory::InventoryDecrease(p, "potion_health", 10));
    EXPECT_EQ(Inv(p)[2].amount, 4);  // nothing taken from a short bag
    EXPECT_EQ(Inv(p)[9].amount, 3);
    Inv(p).Set(11, Stack("potion_health", 5));
    // Slots are drained in index order: 4, then 3, then 3 of the 5 in slot 11, which keeps 2.
    EXPECT_TRUE(Inventory::InventoryDecrease(p, "potion_health", 10));
    EXPECT_EQ(Inv(p)[2].amount, 0);
    EXPECT_EQ(Inv(p)[9].amount, 0);
    EXPECT_EQ(Inv(p)[11].amount, 2);
    // Emptied slots still hold their item for the search that lists every slot.
    auto all = Inventory::InventorySearchArray(p, "potion_health");
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 3u);
    // Unlike the array search, this one passes over the emptied slots 2 and 9.
    EXPECT_EQ(Inventory::InventorySearch(p, "potion_health"), 11);
    Inventory::CmdAmountDusur(p, 999);  // out of range: refused
}

TEST_F(ItemsTest, ItemUseWaitsTwoAndAHalfSecondsAndChecksCommanderTime) {
    std::vector<std::string> used;
    // CanUse always agrees, so a refusal can come only from the inventory code's own checks.
    UsableItem::behaviours().CanUse = [](const UsableItem&, Player&, int32_t) { return true; };
    UsableItem::behaviours().Use = [&](const UsableItem& d, Player&, int32_t) { used.push_back(d.name); };
    Player& p = Bagged("Ayla");
    Inv(p).Set(0, Stack("potion_health", 5));
    Inv(p).Set(1, Stack("potion_mana", 5));
    Inv(p).Set(2, Stack("potion_kummand", 5));
    FrameLoop::Step(10.0);
    Inventory::CmdUseInventoryItem(p, 0);
    // Two seconds after the first use the wait still runs; the next step brings it to three and
    // past the limit.
    FrameLoop::Step(2.0);
    Inventory::CmdUseInventoryItem(p, 1);  // too soon, even for another item
    FrameLoop::Step(1.0);
    p.kummandLeft = 61;
    Inventory::CmdUseInventoryItem(p, 2);
    // 61 blocks the item and 60 lets it through. The refused try does not restart the wait, or
    // this one at the same moment would fail too.
    p.kummandLeft = 60;
    Inventory::CmdUseInventoryItem(p, 2);
    EXPECT_EQ(used, (std::vector<std::string>{"potion_health", "potion_kummand"}));
    // The stub holds a reference to the local used, so it must go before the test ends.
    UsableItem::behaviours() = {};
}

// The shipped speed potion does not ask to be kept back by its own buff: one is used while a
// buff of its type runs.
TEST_F(ItemsTest, ABuffPotionWithoutTheBlockingFlagIsUsedWhileItsBuffRuns) {
    std::vector<std::string> used;
    UsableItem::behaviours().CanUse = [](const UsableItem&, Player&, int32_t) { return true; };
    UsableItem::behaviours().Use = [&](const UsableItem& d, Player&, int32_t) { used.push_back(d.name); };
    Player& p = Bagged("Ayla");
    const auto& speed = dynamic_cast<const PotionItem&>(ScriptableItem::GetItem("potion_speed"));
    ASSERT_TRUE(speed.UseBuff);
    ASSERT_TRUE(speed.CantUseIfBuffTypeActive.empty());
    Buff running(dynamic_cast<const BuffSkill&>(ScriptableSkill::Get(speed.Buff)), 1, "Ayla");
    // Far beyond the 10 seconds stepped below, so the buff is still running at the use.
    running.buffTimeEnd = 1000.0f;
    p.buffs.Add(running);
    Inv(p).Set(0, Stack("potion_speed", 3));
    FrameLoop::Step(10.0);
    Inventory::CmdUseInventoryItem(p, 0);
    EXPECT_EQ(used, std::vector<std::string>{"potion_speed"});
    UsableItem::behaviours() = {};
}

// Each slot becomes one entry closed by a comma, and an empty slot is just "0,". The ten
// characters after the item id are "007" plus the identify id for the sword, and the amount padded
// with zeros for the potions. The last ten are the expiry as day, month, two-digit year, hour and
// minute, so 24.12.2030 18:05 turns into 2412301805; without a date they are zeros.
TEST_F(ItemsTest, BankTextEntries) {
    ItemSlot sword = Stack("sword_warrior", 1);
    sword.item.arti = 7;
    sword.item.IdentifyID = "ABCDEFG";
    ItemSlot potions = Stack("potion_health", 5);
    potions.item.lastTime = "24.12.2030 18:05";
    std::string text = Inventory::CreateBankText({sword, ItemSlot(), potions});
    const std::string swordId = ScriptableItem::GetItem("sword_warrior").ItemID;
    const std::string potionId = ScriptableItem::GetItem("potion_health").ItemID;
    EXPECT_EQ(text, swordId + "007ABCDEFG" + "0000" + "0000000000," + "0," + potionId + "0000000005" + "0000" +
                        "2412301805,");
}

// The pass comes about 300 seconds after arming: at 299 the helmet that expired an hour ago is
// still worn, at 300.5 it is gone. Only its amount drops to 0; the item stays in the slot. The
// boots have an hour left, and the gloves, whose expiry is not a date, are kept.
TEST_F(ItemsTest, ExpiredWornItemEmptiesAtTheNextPass) {
    Player& p = Bagged("Ayla");
    ItemSlot old = Stack("helmet_warrior", 1), fresh = Stack("boots_warrior", 1), odd = Stack("gloves_warrior", 1);
    old.item.lastTime = Dates::FormatLocal(Dates::Now() - std::chrono::hours(1));
    fresh.item.lastTime = Dates::FormatLocal(Dates::Now() + std::chrono::hours(1));
    odd.item.lastTime = "soon";
    p.equipment.Set(1, old);
    p.equipment.Set(2, fresh);
    p.equipment.Set(3, odd);
    Inventory::ArmItemDurations(p);
    FrameLoop::Step(299.0);
    EXPECT_EQ(p.equipment[1].amount, 1);
    FrameLoop::Step(1.5);
    EXPECT_EQ(p.equipment[1].amount, 0);
    EXPECT_EQ(p.equipment[1].item.name(), "helmet_warrior");
    EXPECT_EQ(p.equipment[2].amount, 1);
    EXPECT_EQ(p.equipment[3].amount, 1);
}

// The tax is 40 both times, which fits 4 for each whole hundred: 1000 and 1099 both hold ten of
// them, leaving 960 and 1059. The corpse is emptied in full either way.
TEST_F(ItemsTest, KingTaxIsTakenBeforeTheLooterIsPaid) {
    for (auto [gold, paid] : {std::pair<int64_t, int64_t>{1000, 960}, {1099, 1059}}) {
        Player& p = Bagged("Looter" + std::to_string(gold));
        Monster& m = Corpse(gold);
        Loot::TakeLootGoldTarget(p, &m);
        EXPECT_EQ(Gold(p), paid);
        EXPECT_EQ(Gold(m), 0);
    }
    EXPECT_EQ(ItemServices::Settings().ElfNationCase, 8);  // 40 / 10 twice
}

// 1000 over three gives 333 each, and the odd coin goes to A, who is both the looter and first in
// the list. With C out of sight 1000 is split in two, so A reaches 334 + 500 = 834 and B 833.
TEST_F(ItemsTest, PartySharesAddUpToTheGold) {
    Player& a = Bagged("A");
    Player& b = Bagged("B");
    Player& c = Bagged("C");
    Party({&a, &b, &c});
    ItemServices::Settings().Taxes = {0.0f, 0.0f};
    Monster& m = Corpse(1000);
    Loot::TakeLootGoldTarget(a, &m);
    EXPECT_EQ(Gold(a), 334);
    EXPECT_EQ(Gold(b), 333);
    EXPECT_EQ(Gold(c), 333);

    // A member out of sight of the corpse: the members who see it share it all.
    ItemServices::Current().Observes = [&](const Entity&, const Player& p) { return &p != &c; };
    Monster& m2 = Corpse(1000);
    Loot::TakeLootGoldTarget(b, &m2);
    EXPECT_EQ(Gold(a), 834);
    EXPECT_EQ(Gold(b), 833);
    EXPECT_EQ(Gold(c), 333);
}

// With a factor of 2.5 and 101 gold, TakeLootGoldTarget pays by the whole part of the factor, 101
// x 2 = 202, while CmdTakeLootGold keeps the fraction, 252.5, and cuts the result to 252.
TEST_F(ItemsTest, TakeAllPaysWholeMultipliersTheGoldButtonKeepsFractions) {
    ItemServices::Settings().Taxes = {0.0f, 0.0f};
    ItemServices::Current().CoinCarpan = [](const Player&) { return 2.5f; };
    Player& a = Bagged("A");
    Monster& m = Corpse(101);
    Loot::TakeLootGoldTarget(a, &m);
    EXPECT_EQ(Gold(a), 202);
    Player& b = Bagged("B");
    b.interactionRange = 4;
    Monster& m2 = Corpse(101);
    b.SetTarget(&m2);
    Loot::CmdTakeLootGold(b);
    EXPECT_EQ(Gold(b), 252);
}

// With the corpse at 35 the gold command fails and TakeLootGoldTarget still pays. Taking an item
// fails at 11 and works at 9, so its limit lies between them.
TEST_F(ItemsTest, ReachOfTheThreeLootCalls) {
    ItemServices::Settings().Taxes = {0.0f, 0.0f};
    Player& p = Bagged("Ayla");
    Monster& m = Corpse(100, {Stack("potion_health", 2)});
    m.transform().SetPosition({35, 0, 0});
    p.SetTarget(&m);
    Loot::CmdTakeLootGold(p);  // interactionRange 4
    EXPECT_EQ(Gold(p), 0);
    Loot::TakeLootGoldTarget(p, &m);
    EXPECT_EQ(Gold(p), 100);
    m.transform().SetPosition({11, 0, 0});
    Loot::CmdTakeLootItem(p, 0);
    EXPECT_EQ(p.InventoryCountWithName("potion_health"), 0);
    m.transform().SetPosition({9, 0, 0});
    Loot::CmdTakeLootItem(p, 0);
    EXPECT_EQ(p.InventoryCountWithName("potion_health"), 2);
    EXPECT_EQ(Inv(m)[0].amount, 0);
    Loot::CmdTakeLootItem(p, 7);  // no such slot
}

TEST_F(ItemsTest, OnlyTheKillerAndItsPartyMayLoot) {
    ItemServices::Settings().Taxes = {0.0f, 0.0f};
    Player& killer = Bagged("Killer");
    Player& friendOf = Bagged("Friend");
    Player& stranger = Bagged("Stranger");
    Party({&killer, &friendOf});
    Monster& m = Corpse(100, {Stack("potion_health", 1), Stack("potion_mana", 1)});
    MonsterLootRight::Of(m).Grant(killer);
    Loot::CollectAllInLoot(stranger, m.GetComponent<NetworkIdentity>());
    EXPECT_EQ(Gold(stranger), 0);
    EXPECT_TRUE(Loot::HasLoot(m));
    Loot::CollectAllInLoot(friendOf, m.GetComponent<NetworkIdentity>());
    EXPECT_FALSE(Loot::HasLoot(m));
    // Only the sum is checked, so the test does not depend on how the two share the gold.
    EXPECT_EQ(Gold(killer) + Gold(friendOf), 100);
}

TEST_F(ItemsTest, LootTurnWithFullBagsTellsEveryMember) {
    Player& a = Bagged("A");
    Player& b = Bagged("B");
    Player& c = Bagged("C");
    Party({&a, &b, &c});
    for (Player* p : {&a, &b, &c})
        for (int i = 0; i < 28; ++i) Inv(*p).Set(i, Stack("sword_warrior", 1));
    // Slots 0 to 27 are full for all three, so no turn can place the dagger and it stays on the
    // corpse. Each member is told once, in party order, although the turn goes round more than
    // once.
    Monster& m = Corpse(0, {Stack("dagger_rogue", 1)});
    Loot::TakeLootItemTarget(a, &m, false);
    EXPECT_EQ(Inv(m)[0].amount, 1);
    EXPECT_EQ(lines_, (std::vector<std::string>{"A cannot_collect_no_area_in_bags", "B cannot_collect_no_area_in_bags",
                                                "C cannot_collect_no_area_in_bags"}));
    // 8 picks were made (A B C A B C A B): C is next in turn.
    EXPECT_EQ(PartyLootTurn::LootSirasi(a.party), "C");

    // The check above was itself a turn and marked C, so the next one starts over with A. A's bag
    // is full; B now has room in slot 0 and gets the dagger.
    Inv(b).Set(0, ItemSlot());
    Loot::TakeLootItemTarget(a, &m, false);
    EXPECT_EQ(b.InventoryCountWithName("dagger_rogue"), 1);
    EXPECT_NE(Inv(b)[0].item.IdentifyID, "q");
    EXPECT_EQ(Inv(b)[0].item.IdentifyID.size(), 7u);
}

}  // namespace

namespace {
// The table of bound calls is cleared before and after, so that bindings do not carry over between
// tests.
TEST(ItemCalls, BodiesAreBoundToThePlayersFixedIds) {
    RemoteCalls::ResetForTests();
    RegisterItemCalls();
    for (const char* name : {"CmdSwapInventoryInventory", "CollectAllInLoot", "CmdTakeLootItem", "TargetRpcOnMonsterDead"}) {
        const RemoteCallEntry* e = RemoteCalls::Find(FindFixedCallId("Player", name)->id);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->componentType, "Player");
    }
    RemoteCalls::ResetForTests();
}
}  // namespace
