#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "foundation/katsayi_manager.h"
#include "foundation/mob_manager.h"
#include "foundation/test_content.h"
#include "platform/engine/application.h"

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
    // five field monsters, the seven king bosses, the desert monument, the 31 of the dungeon
    // map, and the Elder Soul, its seven bosses and the PK boss of "cz"
    EXPECT_EQ(manager.MobsList.mobs.size(), 53u);
    auto goblin = manager.GetMonsterValues("1001");
    ASSERT_TRUE(goblin);
    EXPECT_EQ(*goblin, (std::array<int32_t, 7>{1121, 1, 120, 10, 10, 95, 3}));
    EXPECT_FALSE(manager.GetMonsterValues("9999"));
    int32_t money = (*goblin)[5];
    EXPECT_EQ(money + money / -10, 86);
    EXPECT_EQ(money + money / 10, 104);
    manager.Load(R"({"mobs":[{"sSid":"7","iExp":1},{"sSid":"7","iExp":2}]})");
    EXPECT_EQ((*manager.GetMonsterValues("7"))[0], 1);
}

// Every monster object of the shipped maps and templates: without a row it never starts (it
// stands still, never fights and never comes back), and a row below 100 pays no experience.
TEST(MobManager, ShippedMonstersHaveRowsAndFightersPayExperience) {
    ResetContent();
    MobManager manager(nlohmann::json{{"jsonList", "Tables/monsters"}});
    manager.Start();
    std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& j,
                                                                            const std::string& file) {
        if (j.is_object() && j.value("type", "") == "Monster") {
            EXPECT_GE(manager.ItemIndex(j.value("MonsterID", "")), 0) << file << " " << j.value("MonsterID", "");
        }
        if (j.is_structured())
            for (const auto& v : j) walk(v, file);
    };
    int files = 0;
    for (const char* folder : {"scenes", "templates"})
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(Application::contentPath()) / folder)) {
            std::ifstream in(e.path());
            walk(nlohmann::json::parse(in), e.path().filename().string());
            ++files;
        }
    EXPECT_GT(files, 50);

    // Objects that are not fought for experience: the desert monument, the two fellowship
    // chests and the prisoners' target, which keeps its own values.
    const std::set<std::string> nothing = {"990037", "993243", "993244", "993230"};
    for (const Mob& m : manager.MobsList.mobs)
        EXPECT_EQ(m.iExp / 100 > 0, !nothing.count(m.sSid)) << m.sSid << " " << m.strName << " " << m.iExp;
    // The field monsters pay more the higher they stand.
    int32_t last = 0;
    for (const char* id : {"1001", "1002", "1003", "1004", "1005"}) {
        int32_t exp = (*manager.GetMonsterValues(id))[0];
        EXPECT_GT(exp, last) << id;
        last = exp;
    }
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
