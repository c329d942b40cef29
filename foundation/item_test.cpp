/*
 * Pins how Item and ItemSlot behave: creation from a definition, the fallback for an unknown hash,
 * equality, stack limits, elemental damage and tooltip text. Items are built by definition name
 * through Make, then single fields are changed to show which one drives the result. Content is
 * reset around each test.
 */
#include "foundation/item.h"

#include <gtest/gtest.h>

#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/test_content.h"

namespace {

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override { ResetContent(); }
    void TearDown() override { ResetContent(); }
    static Item Make(const std::string& name) { return Item(ScriptableItem::GetItem(name)); }
};

TEST_F(ItemTest, CreatedFromDefinitionWithDefaults) {
    Item item = Make("sword_warrior");
    EXPECT_EQ(item.hash, Extensions::GetStableHashCode("sword_warrior"));
    EXPECT_EQ(item.arti, 0);
    EXPECT_EQ(item.cantTradable, 0);
    EXPECT_TRUE(item.lastTime.empty());
    EXPECT_TRUE(item.IdentifyID.empty());
    EXPECT_EQ(item.name(), "sword_warrior");
    EXPECT_EQ(item.maxStack(), 1);
}

TEST_F(ItemTest, UnknownHashReadsNewItem) {
    Item item;
    // The hash alone selects the definition, and one that matches nothing falls back to "newItem"
    // instead of failing.
    item.hash = 12345;
    EXPECT_EQ(item.name(), "newItem");
    // Comparing addresses proves that data() hands out the shared definition, not a copy.
    EXPECT_EQ(&item.data(), &ScriptableItem::GetItem("newItem"));
    EXPECT_FALSE(item.sellable());
    EXPECT_FALSE(item.tradable());
    EXPECT_EQ(item.buyPrice(), ScriptableItem::GetItem("newItem").buyPrice);
}

TEST_F(ItemTest, EqualityComparesAllFields) {
    Item a = Make("potion_health"), b = a;
    EXPECT_EQ(a, b);
    b.IdentifyID = "q";
    EXPECT_NE(a, b);
    // Restores equality first, so that lastTime is the only difference tested next.
    b = a;
    b.lastTime = "05.03.2026 14:30";
    EXPECT_NE(a, b);
    EXPECT_EQ(ItemSlot(a, 3), ItemSlot(a, 3));
    EXPECT_NE(ItemSlot(a, 3), ItemSlot(a, 4));
}

TEST_F(ItemTest, IncreaseAndDecreaseAmount) {
    ItemSlot slot(Make("potion_health"), 18);  // maxStack 20
    // The return value is the amount really added: 18 + 5 is capped at 20, so 2.
    EXPECT_EQ(slot.IncreaseAmount(5), 2);
    EXPECT_EQ(slot.amount, 20);
    // A negative amount is ignored rather than treated as a decrease.
    EXPECT_EQ(slot.IncreaseAmount(-3), 0);
    EXPECT_EQ(slot.amount, 20);

    ItemSlot four(Make("potion_health"), 4);
    // Returns what could be taken, 4 of the 7 asked for; the emptied slot still keeps its item.
    EXPECT_EQ(four.DecreaseAmount(7), 4);
    EXPECT_EQ(four.amount, 0);
    EXPECT_EQ(four.item.name(), "potion_health");
    EXPECT_EQ(four.DecreaseAmount(-1), 0);
    ItemSlot big(Make("potion_health"), 1);
    // 1 + INT32_MAX would overflow an int32_t, so the result must come from the free space, 20 - 1
    // = 19.
    EXPECT_EQ(big.IncreaseAmount(INT32_MAX), 19);
}

TEST_F(ItemTest, ElementalDamage) {
    const std::vector<int32_t> fire{1};
    Item sword = Make("sword_warrior");
    EXPECT_TRUE(sword.IsHaveElementalDamage(1, &fire));
    // Without an effect on the item only the stock list can supply an element, so a null list
    // means none.
    EXPECT_FALSE(sword.IsHaveElementalDamage(1, nullptr));
    // REMOVED overrides the stock list, and a set element replaces it: with ICE, type 2 matches
    // and the stock fire no longer does.
    sword.effect1 = static_cast<uint8_t>(ElementalType::REMOVED);
    EXPECT_FALSE(sword.IsHaveElementalDamage(1, &fire));
    sword.effect1 = static_cast<uint8_t>(ElementalType::ICE);
    EXPECT_TRUE(sword.IsHaveElementalDamage(2, &fire));
    EXPECT_FALSE(sword.IsHaveElementalDamage(1, &fire));
    // Not equipment: never.
    Item potion = Make("potion_health");
    potion.effect1 = 1;
    EXPECT_FALSE(potion.IsHaveElementalDamage(1, &fire));
}

TEST_F(ItemTest, ElementsOnlyFromTheItemWhenTheDefinitionSaysSo) {
    auto def = ScriptableItem::FromJson(nlohmann::json::parse(
        R"({"type":"EquipmentItem","name":"sword_x","ItemID":"110119999","CanChangeElementWithoutDeleteElement":true})"));
    // Checked with ASSERT because the static_cast below is valid only if the "type" key produced
    // an EquipmentItem.
    ASSERT_NE(dynamic_cast<EquipmentItem*>(def.get()), nullptr);
    EXPECT_TRUE(static_cast<EquipmentItem*>(def.get())->CanChangeElementWithoutDeleteElement);
}

TEST_F(ItemTest, ToolTipTemplates) {
    Item quest = Make("gorev_wolf_pelt");
    std::string q = quest.ToolTip();
    EXPECT_NE(q.find("<size=45>Wolf Pelt</size>\r\n<size=25>(Quest Item)</size>"), std::string::npos) << q;
    EXPECT_NE(q.find("A pelt taken from a wolf."), std::string::npos);

    std::string premium = Make("kc_exp_scroll").ToolTip();
    // rfind with position 0 tests for a prefix, so the premium colour tag must open the text.
    EXPECT_EQ(premium.rfind("<color=#ff3030><size=45>Premium Exp Scroll</size>", 0), 0u) << premium;
    EXPECT_NE(premium.find("(Premium Item)</size></color>|Doubles the experience"), std::string::npos);

    // A normal non-equipment definition keeps its "{n}" markers.
    std::string potion = Make("potion_health").ToolTip();
    EXPECT_EQ(potion, "<b>Potion Health</b>{n}+500 HP");

    Item sword = Make("sword_warrior");
    sword.arti = 4;
    EXPECT_EQ(sword.ToolTip(), "<b>Sword Warrior</b> +4\nWeaponW\nLevel 1");
}

TEST_F(ItemTest, PackToolTipListsContents) {
    std::string tip = Make("pack_starter").ToolTip();
    // Stackable contents show a piece count, while the sword shows its grade as (+1).
    EXPECT_NE(tip.find("potion_health(10pcs) \n potion_mana(10pcs) \n sword_warrior(+1) \n "), std::string::npos) << tip;
}

}  // namespace
