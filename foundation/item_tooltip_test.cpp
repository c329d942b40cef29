/*
 * Checks the tooltip text of ItemManager against the test content tables, with a fixed template
 * and a controllable viewer. The fixture loads the item table and installs global hooks that hand
 * out its own player and view. Each test then asks the Tip helper for a text and compares all of
 * it or searches for fragments. Since the hooks outlive a single test, setup and teardown must
 * stay paired.
 */
#include <gtest/gtest.h>

#include "foundation/item.h"
#include "foundation/item_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/test_content.h"
#include "foundation/utils.h"

// Can stay empty because the ReadPlayer hook ignores its argument and returns the fixture's view.
class Player {};  // stands in for the entity code's player in this test

namespace {

// {CLASS} directly follows the name, and {BONUSAREA} precedes {REQAREA} as the tag pairing in
// GetItemToolTip requires.
const char* kTemplate =
    "<color=#c896c4>(Upgrade Item)</color>\n<b>{ITEMNAME} +({ITEMARTI})</b>{CLASS}\n{MAINABLTY}\n{BONUSAREA}\n{REQAREA}{ITEMDESC}";

class TooltipTest : public ::testing::Test {
protected:
    // Both lambdas capture this. The view is read afresh at each call, so a test can change
    // view.className between two tooltips.
    void SetUp() override {
        ResetContent();
        Utils::ClientLocalPlayerHook() = [this] { return &player; };
        ItemManager::ReadPlayer() = [this](const Player&) { return view; };
        manager.ToolTipTemplate = kTemplate;
        manager.sceneNameOverride = "rizador";
        manager.Load(Resources::Load("Tables/itemsWithTaki")->text);
    }
    // The hooks must be cleared here, or they would keep pointing at a destroyed fixture.
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        ItemManager::ReadPlayer() = nullptr;
        ResetContent();
    }
    // Dexterity, intelligence and mp are passed as 0, so only strength can be varied. A given real
    // item replaces the default one, which lets a test set bonus or cantTradable. A missing
    // tooltip becomes "<null>", so it can be compared as text.
    std::string Tip(const std::string& name, int32_t grade, int32_t str = 0, Item* real = nullptr) {
        const ScriptableItem& d = ScriptableItem::GetItem(name);
        Item item(d);
        if (real) item = *real;
        return manager.GetItemToolTip(d.ItemID, grade, str, 0, 0, 0, d.ItemClass, d, item).value_or("<null>");
    }

    Player player;
    // Level 50 lies below the limits of 55 and 60 but above 25, so the level 25 note stays away.
    ItemManager::PlayerView view{"Warrior", 50};
    ItemManager manager;
};

// Compares the whole text, so order, tags and newline squeezing are covered together. Strength 30
// meets the requirement of 30 exactly, hence white.
TEST_F(TooltipTest, SampleWeaponListsItsLinesInOrder) {
    std::string tip = Tip("sword_warrior", 5, 30);
    EXPECT_EQ(tip,
              "<color=#c896c4><color=#ffc0cb>Low Class</color></color>\n"
              "<b>Sword Warrior +(5)</b>\n<color=#B2FF59>Warrior</color>\n"
              "Attack Power: 120\n"
              "<color=#00CC44><b>Flame Damage: 31\n"
              "Strength Bonus: 18\n"
              "</b></color><color=#ffffff>Required Strength: 30</color>\n"
              "<color=#FFEBCD>  Sword</color>");
}

TEST_F(TooltipTest, RequirementColourGradeAndNotes) {
    EXPECT_NE(Tip("sword_warrior", 1, 29).find("<color=#ff0000>Required Strength: 30</color>"), std::string::npos);
    // Not upgradable: neither the grade nor "+()".
    std::string wing = Tip("wing_angel", 3);
    EXPECT_EQ(wing.find("+("), std::string::npos) << wing;
    EXPECT_EQ(wing.find("{ITEMARTI}"), std::string::npos);
    // The "7" form shows no grade either.
    EXPECT_EQ(Tip("sword_warrior_rare_7", 3).find("+("), std::string::npos);
    // Unique item for a level 50 player.
    EXPECT_NE(Tip("sword_unique_cz", 1).find("Requires level 60 to equip"), std::string::npos);
    // Another class sees the class line in red.
    view.className = "Mage";
    EXPECT_NE(Tip("sword_warrior", 1).find("\n<color=#ff0000>Warrior</color>"), std::string::npos);
    // Countable items and ids without a row: none.
    EXPECT_EQ(Tip("potion_health", 1), "<null>");
}

// Choice 4 selects "int_bonus"; strength must be absent although the ordinary branch would list
// every positive stat.
TEST_F(TooltipTest, ChoiceBonusShowsOnlyTheChosenStat) {
    Item necklace(ScriptableItem::GetItem("ka_necklace"));
    necklace.bonus = 4;
    std::string tip = Tip("ka_necklace", 1, 0, &necklace);
    EXPECT_NE(tip.find("Intelligence Bonus: 5"), std::string::npos) << tip;  // the largest bonus of the row
    EXPECT_EQ(tip.find("Strength Bonus"), std::string::npos);
}

TEST_F(TooltipTest, BoundItemAndOldItemLayout) {
    Item bound(ScriptableItem::GetItem("sword_warrior"));
    bound.cantTradable = 1;
    EXPECT_NE(Tip("sword_warrior", 1, 0, &bound).find("\n<color=#ff0000>Cannot be traded</color>"), std::string::npos);
    std::string old = Tip("crackable_old_sword_warrior", 1);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(old.rfind("<color=#c896c4>Cursed Sword Warrior{n}Cursed Jewel</color>", 0), 0u) << old;
    EXPECT_NE(old.find("Attack Power: 100\n"), std::string::npos);
    EXPECT_NE(old.find("<size=30></size>"), std::string::npos);
}

}  // namespace
