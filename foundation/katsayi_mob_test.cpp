#include <gtest/gtest.h>

#include "foundation/katsayi_manager.h"
#include "foundation/mob_manager.h"
#include "foundation/test_content.h"

namespace {

TEST(Katsayi, NumberFormat) {
    for (const char* text : {"0,00950", "0.00950", "950"}) EXPECT_FLOAT_EQ(Katsayi::Factor(text), 0.0095f) << text;
    EXPECT_FLOAT_EQ(Katsayi::Factor("1", true), 0.00001f);
    EXPECT_FLOAT_EQ(Katsayi::Factor("1"), 1.0f);
    Katsayi row;
    row.Staff = "0,00350";
    row.Bow = "0,01000";
    EXPECT_FLOAT_EQ(row.WeaponFactor("STAFF"), 0.0105f);
    EXPECT_FLOAT_EQ(row.WeaponFactor("BOW", true), 0.0045f);
    EXPECT_EQ(row.WeaponFactor("SHIELD"), 0.0f);
}

TEST(Katsayi, TableLoadsAndRejectsDuplicateClasses) {
    ResetContent();
    KatsayiManager manager(nlohmann::json{{"jsonList", "Tables/katsayi"}});
    manager.Start();
    ASSERT_NE(manager.Row(105), nullptr);  // a warrior below level 60
    EXPECT_FLOAT_EQ(manager.Row(105)->WeaponFactor("SWORD"), 0.0095f);
    EXPECT_NE(manager.Row(112), nullptr);
    EXPECT_EQ(manager.Row(99), nullptr);
    EXPECT_THROW(manager.Load(R"({"classlar":[{"sClass":"1"},{"sClass":"1"}]})"), std::runtime_error);
}

TEST(MobManager, MonsterValues) {
    ResetContent();
    MobManager manager(nlohmann::json{{"jsonList", "Tables/monsters"}});
    manager.Start();
    // five field monsters, the seven king bosses, the desert monument and the 31 of the dungeon map
    EXPECT_EQ(manager.MobsList.mobs.size(), 44u);
    auto goblin = manager.GetMonsterValues("1001");
    ASSERT_TRUE(goblin);
    EXPECT_EQ(*goblin, (std::array<int32_t, 7>{1000, 1, 120, 10, 10, 95, 3}));
    EXPECT_FALSE(manager.GetMonsterValues("9999"));
    int32_t money = (*goblin)[5];
    EXPECT_EQ(money + money / -10, 86);
    EXPECT_EQ(money + money / 10, 104);
    manager.Load(R"({"mobs":[{"sSid":"7","iExp":1},{"sSid":"7","iExp":2}]})");
    EXPECT_EQ((*manager.GetMonsterValues("7"))[0], 1);
}

TEST(DropChancesManager, GroupsResolveItems) {
    ResetContent();
    DropChancesManager drops(nlohmann::json{{"typesResource", "Tables/dropGroups"}});
    ASSERT_EQ(drops.types.size(), 93u);  // the break tables 84 to 91 and the crack table 92
    const auto& boss = drops.types[4];
    EXPECT_EQ(boss.dropChances[0].item->name, "sword_unique_cz");
    EXPECT_TRUE(boss.dropChances[0].NonTradeable);
    EXPECT_TRUE(boss.dropChances[1].Absolute);
    EXPECT_THROW(DropChancesManager::ParseTypes(nlohmann::json::parse(R"([{"dropChances":[{"item":"nope"}]}])")),
                 std::runtime_error);
}

}  // namespace
