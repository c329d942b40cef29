/*
 * Pins the grade formulas, id lookups and map rule of ItemManager against a small table written in
 * the fixture. Definitions go to a temporary folder and rows are passed to Load as text, so a
 * query can combine both sources as it does in play. Expected values are listed grade by grade,
 * which makes a change in rounding or in a grade boundary show up at its exact place.
 */
#include "foundation/item_manager.h"

#include <gtest/gtest.h>

#include "foundation/scriptable_item.h"
#include "foundation/test_content.h"

namespace {

class ItemManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetContent();
        // Definitions: a normal sword (rule 3 targets), a "3"/"7" pair, an "8" sword and a countable item.
        folder.Write("Items/items.json", R"([
          {"type":"ScriptableItem","name":"newItem","ItemID":"I00000000"},
          {"type":"EquipmentItem","name":"sword","ItemID":"110110001","StatBonus":24,"DefenceAbility":0,"MaxHP":0},
          {"type":"EquipmentItem","name":"flat","ItemID":"110110002","StatBonus":0},
          {"type":"EquipmentItem","name":"rare","ItemID":"310110001"},
          {"type":"EquipmentItem","name":"rare_7","ItemID":"710110001"},
          {"type":"EquipmentItem","name":"cz_sword","ItemID":"810110001","StatBonus":50},
          {"type":"EquipmentItem","name":"ring","ItemID":"I00000007","MaxHP":500}
        ])");
        // Definitions have to be reachable before manager.Load, which fills ItemFromID from them;
        // without them the graded bonuses would stay at their row values.
        Resources::SetRootForTests(folder.str());
        // Any map but "cz" will do here, so that the "8" sword keeps its stats until a test
        // changes the map.
        manager.sceneNameOverride = "rizador";
        // Row order matters to the lookup tests: the repeated "110110001" takes position 1, which
        // puts "310110001" at 3.
        manager.Load(R"({"items":[
          {"Num":"110110001","Damage":100,"Ac":40,"StrB":10,"SwordAc":10,"FireDamage":5,"IceDamage":7,"ReqStr":30,"BuyPrice":900},
          {"Num":"110110001","Damage":1},
          {"Num":"110110002","StrB":10},
          {"Num":"310110001","Damage":100,"Ac":40,"StrB":10},
          {"Num":"810110001","Damage":100,"StrB":10,"FireDamage":3,"BuyPrice":70,"strName":"CZ"},
          {"Num":"I00000007","MaxHpB":50}
        ]})");
    }
    void TearDown() override { ResetContent(); }

    TempFolder folder;
    ItemManager manager;
};

// Both ends are included, so 0 to 11 yields twelve values.
std::vector<int32_t> Grades(const std::function<int32_t(int32_t)>& f, int from, int to) {
    std::vector<int32_t> out;
    for (int g = from; g <= to; ++g) out.push_back(f(g));
    return out;
}

TEST_F(ItemManagerTest, AttackAndDefenceByGrade) {
    using V = std::vector<int32_t>;
    // The range crosses each boundary: grade 0 falls one step below the row value, 7 starts the
    // larger steps and 11 drops to 0.
    EXPECT_EQ(Grades([&](int g) { return manager.GetItemDamage("110110001", g); }, 0, 11),
              (V{95, 100, 105, 110, 115, 120, 125, 140, 155, 175, 200, 0}));
    EXPECT_EQ(Grades([&](int g) { return manager.GetItemDamage("710110001", g); }, 0, 11),
              (V{76, 80, 84, 88, 92, 96, 100, 112, 124, 140, 160, 0}));
    EXPECT_EQ(Grades([&](int g) { return manager.GetItemDefense("110110001", g); }, 0, 11),
              (V{38, 42, 46, 50, 54, 58, 62, 70, 78, 88, 100, 0}));
    // Shows the fraction being dropped after the reduction: grade 1 is 42 * 0.8 = 33.6, expected
    // as 33.
    EXPECT_EQ(Grades([&](int g) { return manager.GetItemDefense("710110001", g); }, 0, 11),
              (V{30, 33, 36, 40, 43, 46, 49, 56, 62, 70, 80, 0}));
}

TEST_F(ItemManagerTest, BonusFormulasByIdForm) {
    using V = std::vector<int32_t>;
    // The target of 24 is met at grade 8 and passed by 2 per grade after it.
    EXPECT_EQ(Grades([&](int g) { return manager.GetItemSTR("110110001", g); }, 1, 10),
              (V{10, 12, 14, 16, 18, 20, 22, 24, 26, 28}));
    // V(10, 10) is ten copies of 10: the target of 0 is below the row value, and clamping keeps it
    // flat.
    EXPECT_EQ(Grades([&](int g) { return manager.GetItemSTR("110110002", g); }, 1, 10), V(10, 10));
    // Unclamped: a target below the row value falls and passes zero.
    EXPECT_EQ(Grades([&](int g) { return manager.GetItemSwordAc("110110001", g); }, 1, 10),
              (V{10, 8, 7, 5, 4, 2, 1, 0, -1, -2}));
    EXPECT_EQ(Grades([&](int g) { return manager.GetItemSTR("310110001", g); }, 1, 10),
              (V{10, 15, 20, 25, 30, 35, 40, 45, 50, 55}));
    // Ten copies of 8, since the grade does not affect a "7" id here.
    EXPECT_EQ(Grades([&](int g) { return manager.GetItemSTR("710110001", g); }, 1, 10), V(10, 8));
    // "I" ids give MaxHpB unscaled.
    EXPECT_EQ(Grades([&](int g) { return manager.GetItemMaxHP("I00000007", g); }, 1, 10), V(10, 50));
    // At grade 1 the slope adds nothing, so the larger of fire 5 and ice 7 comes back unchanged.
    EXPECT_EQ(manager.GetItemElementalDamage("110110001", 1), 7);
    EXPECT_EQ(manager.GetItemBonusAmount("110110001", 1), 10);
}

TEST_F(ItemManagerTest, LookupsAndAbsentRows) {
    EXPECT_EQ(manager.ItemIndex("110110001"), 0);  // the first row of a Num wins
    EXPECT_EQ(manager.ItemIndex("710110001"), 3);
    EXPECT_EQ(manager.ItemIndex("710110002"), -1);  // "7" without its "3" row
    // A stat without a row reads 0, whereas the price below reads -1.
    EXPECT_EQ(manager.GetItemDamage("710110002", 1), 0);
    EXPECT_EQ(manager.GetItemPrice("999999999"), -1);
    EXPECT_EQ(manager.GetItemReqSTR("110110001"), 30);
    EXPECT_EQ(manager.GetItemName("999999999", "fallback"), "fallback");
    EXPECT_FALSE(manager.GetItemStockElementalDamageTypes("999999999"));
    EXPECT_EQ(*manager.GetItemStockElementalDamageTypes("110110001"), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(manager.GetItemIndexFromName("rare"), 3);
    EXPECT_EQ(manager.GetItemIndexFromName("nothing"), -1);
}

TEST_F(ItemManagerTest, EightIdsGiveNoStatsOnCz) {
    EXPECT_EQ(manager.GetItemDamage("810110001", 1), 100);
    // No second Load is needed, because the map is checked on each query.
    manager.sceneNameOverride = "cz";
    EXPECT_EQ(manager.GetItemDamage("810110001", 1), 0);
    EXPECT_EQ(manager.GetItemSTR("810110001", 3), 0);
    EXPECT_FALSE(manager.GetItemStockElementalDamageTypes("810110001"));
    // Price and name skip the map check and still come from the row.
    EXPECT_EQ(manager.GetItemPrice("810110001"), 70);
    EXPECT_EQ(manager.GetItemName("810110001", ""), "CZ");
}

}  // namespace
