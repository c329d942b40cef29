/*
 * Checks the copy from the server's settings record into the entity settings. Two cases read the
 * record from the test database through LoadStartingRows and then copy it; the third copies a
 * default record that was never loaded. Each copy goes into a local EntitySettings, so the
 * process-wide one stays untouched.
 */
#include "entities/entity_settings_load.h"

#include <gtest/gtest.h>

#include "entities/scriptable_skill.h"
#include "foundation/scriptable_quest.h"
#include "platform/assets/assets.h"
#include "server/db/db_test_fixture.h"

namespace {

using EntitySettingsLoad = DbTest;

// Uses EXPECT_TRUE because a fatal assertion needs a function that returns void; after a failed
// load the caller still goes on with the record as it is.
ServerSettings LoadStartingRows() {
    SettingsContext c;
    c.channel = [] { return 1; };
    c.sceneName = "rizador";
    ServerSettings s;
    EXPECT_TRUE(SetCoefficient(s, c));
    return s;
}

TEST_P(EntitySettingsLoad, CopiesWhatEntitiesReadFromTheStartingRows) {
    // The rows must change before LoadStartingRows reads them. The values are percentages: 150
    // arrives as the factor 1.5 and 120 as 1.2.
    Sql("UPDATE GLOBAL_SETTINGS SET value='150' WHERE setting='damage'");
    Sql("UPDATE GLOBAL_SETTINGS SET value='120' WHERE setting='health'");
    Sql("UPDATE CHANNEL_SETTINGS SET MacroDetector=1");
    Sql("UPDATE KING_RULES SET value=7 WHERE id=10");
    ServerSettings s = LoadStartingRows();
    // Has to run before the copy, which takes KingCharEvents by value. The 7 set above ends up at
    // index 1, the entry of nation 2.
    GetKingInfos(s);
    EntitySettings into;
    // A leftover row shows that the copy replaces the table instead of merging into it.
    into.SkillsTable["stale"] = {};
    LoadEntitySettings(s, into);

    EXPECT_EQ(into.SkillsTable.count("stale"), 0u);
    EXPECT_EQ(into.PlayerCoofients.size(), 42u);
    EXPECT_EQ(into.PlayerCoofients.at("archerXmob"), 1.0f);
    EXPECT_EQ(into.GlobalDamage, 1.5f);
    EXPECT_EQ(into.GlobalHealth, 1.2f);
    EXPECT_EQ(into.GlobalMana, 1.1f);
    // 81 entries give the indexes 0 to 80, so MaxLevel 80 is still a valid index.
    ASSERT_EQ(into.ExpForLevel.size(), 81u);
    EXPECT_EQ(into.ExpForLevel[2], 459);
    EXPECT_EQ(into.MaxLevel, 80);
    EXPECT_EQ(into.MaxOnePlusLevel, 30);
    EXPECT_EQ(into.KingCharEvents, (std::vector<float>{0.0f, 7.0f}));
    EXPECT_EQ(into.IsAutoClickVerificationActive, 1);
    EXPECT_EQ(into.GlobalChatActive, 0);

    // Comma decimals of the skill rows.
    const SkillProperty* slash = into.Skill("warrior_slash");
    // Fatal, since the checks below dereference the pointer.
    ASSERT_NE(slash, nullptr);
    EXPECT_EQ(slash->ManaCost, 20);
    EXPECT_EQ(slash->DamageTime, 0.5f);
    EXPECT_EQ(slash->Cooldown, 5.0f);
    EXPECT_EQ(slash->CastRange, 2.5f);
    EXPECT_EQ(slash->EkCarpan, 150.0f);
    EXPECT_EQ(into.Skill("mage_fire_ball")->CastTime, 1.5f);
}

TEST_P(EntitySettingsLoad, StartingRowsCoverTheSampleContent) {
    Resources::SetRootForTests("");
    ServerSettings s = LoadStartingRows();
    EntitySettings into;
    LoadEntitySettings(s, into);
    // Every skill a server may cast has its row, and nothing else does.
    ASSERT_FALSE(ScriptableSkill::dict().empty());
    for (const auto& [hash, def] : ScriptableSkill::dict()) EXPECT_NE(into.Skill(def->name), nullptr) << def->name;
    // The loop proves that each definition has a row; with distinct names, equal sizes then rule
    // out a row without a definition.
    EXPECT_EQ(into.SkillsTable.size(), ScriptableSkill::dict().size());

    ASSERT_EQ(ScriptableQuest::dict().size(), 10u);
    for (const auto& [hash, q] : ScriptableQuest::dict()) {
        SCOPED_TRACE(q->name);
        // Fatal, because at() in the next statement would throw for a missing quest.
        ASSERT_EQ(s.QuestsTable.count(q->name), 1u);
        const QuestProperty& row = s.QuestsTable.at(q->name);
        EXPECT_TRUE(row.isActive);
        EXPECT_EQ(row.requiredLevel, q->requiredLevel);
        EXPECT_EQ(row.rewardGold, q->rewardGold);
        EXPECT_EQ(row.rewardExperience, q->rewardExperience);
        EXPECT_EQ(row.rewardItemCounts, q->rewardItemCounts);
        EXPECT_EQ(row.killAmount, q->killAmount);
        EXPECT_EQ(row.gatherAmount, q->gatherAmount);
    }
    EXPECT_EQ(s.QuestsTable.at("quest_wolf_pelts").gatherItem, "gorev_wolf_pelt");
    EXPECT_EQ(s.QuestsTable.at("quest_wolf_pelts").rewardItems,
              (std::vector<std::string>{"potion_mana", "scroll_upgrade"}));
    EXPECT_EQ(s.MonstersTable.size(), 13u);
    EXPECT_FALSE(s.MonstersTable.at("1002").IsNotAggresive);
}

TEST_P(EntitySettingsLoad, AnUnloadedTableKeepsWhatIsInUse) {
    // ExpForLevel is still unset in this record, so the copy must leave the two entries below
    // alone, while KingCharEvents still ends up with one entry per nation.
    ServerSettings s;  // as before the first load
    EntitySettings into;
    into.ExpForLevel = {0, 100};
    LoadEntitySettings(s, into);
    EXPECT_EQ(into.ExpForLevel, (std::vector<int64_t>{0, 100}));
    EXPECT_EQ(into.KingCharEvents, (std::vector<float>{0.0f, 0.0f}));
}

DB_DRIVERS(EntitySettingsLoad);

}  // namespace
