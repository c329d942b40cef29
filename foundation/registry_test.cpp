/*
 * Checks how the item, quest and recipe registries and the asset bundles are filled, looked up and
 * made to fail. Registries load on first use and keep what they got, so the order of calls inside
 * a test is part of what it tests: a bundle loaded before the first dict or dictById call is seen,
 * one loaded after it is not. The fixture resets the content around each test to clear that state.
 * Many checks compare addresses, since lookups share one definition object.
 */
#include <gtest/gtest.h>

#include "foundation/extensions.h"
#include "foundation/item.h"
#include "foundation/quest.h"
#include "platform/engine/log.h"
#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "foundation/test_content.h"
#include "platform/assets/assets.h"

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetContent(); }
    void TearDown() override { ResetContent(); }
};

// Differs from the built-in content in ways the tests can see: it has just two items, and
// potion_health stacks to 5 instead of 20.
const char* kBundleItems = R"([
 {"type":"ScriptableItem","name":"newItem","ItemID":"I00000000"},
 {"type":"PotionItem","name":"potion_health","ItemID":"I00000001","maxStack":5,"buyPrice":10,"sellPrice":99}
])";

TEST_F(RegistryTest, BuiltInOnAServer) {
    const auto& dict = ScriptableItem::dict();
    EXPECT_EQ(dict.size(), ScriptableItem::BuiltIn().size());
    const ScriptableItem& fallback = ScriptableItem::GetItem("newItem");
    EXPECT_EQ(&ScriptableItem::GetItem(Extensions::GetStableHashCode("newItem")), &fallback);
    // An unknown hash yields the newItem definition, whereas FindById gives nullptr for an unknown
    // id.
    EXPECT_EQ(&ScriptableItem::GetItem(424242), &fallback);
    const ScriptableItem* byId = ScriptableItem::FindById("I00000001");
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId, &ScriptableItem::GetItem("potion_health"));
    EXPECT_EQ(ScriptableItem::FindById("I99999999"), nullptr);
    EXPECT_NE(dynamic_cast<const PackItem*>(&ScriptableItem::GetItem("pack_starter")), nullptr);
    const auto& pack = static_cast<const PackItem&>(ScriptableItem::GetItem("pack_starter"));
    ASSERT_EQ(pack.PacketContents.size(), 3u);
    EXPECT_EQ(pack.PacketContents[2].item, &ScriptableItem::GetItem("sword_warrior"));
}

TEST_F(RegistryTest, SellPriceNeverAboveBuyPrice) {
    // The sell price of 99 is lowered to the buy price of 10.
    auto def = ScriptableItem::FromJson(nlohmann::json::parse(R"({"type":"PotionItem","buyPrice":10,"sellPrice":99})"));
    EXPECT_EQ(def->sellPrice, 10);
}

TEST_F(RegistryTest, BundleReplacesBuiltInAndRegistriesKeepTheirFirstSource) {
    TempFolder bundle;
    bundle.Write("items.json", kBundleItems);
    // dict first, before the bundle is loaded: built-in for the process.
    EXPECT_EQ(ScriptableItem::GetItem("potion_health").maxStack, 20);
    // dict has already fixed its source, so this load does not change it; dictById has not been
    // used yet and picks the bundle up.
    BundleManager::Load("items", bundle.str());
    EXPECT_EQ(ScriptableItem::GetItem("potion_health").maxStack, 20);
    // dictById first used now: from the bundle.
    EXPECT_EQ(ScriptableItem::FindById("I00000001")->maxStack, 5);
    // Two entries: the bundle replaces the built-in items and is not merged with them.
    EXPECT_EQ(ScriptableItem::dictById().size(), 2u);
}

TEST_F(RegistryTest, DuplicateNamesFailWithoutCaching) {
    TempFolder bundle;
    // The two files share a name but not an ItemID, so the registry keyed by name fails while the
    // one keyed by id still loads.
    bundle.Write("a.json", R"({"type":"ScriptableItem","name":"newItem","ItemID":"I00000000"})");
    bundle.Write("b.json", R"({"type":"ScriptableItem","name":"newItem","ItemID":"I00000009"})");
    BundleManager::Load("items", bundle.str());
    EXPECT_THROW(ScriptableItem::dict(), std::runtime_error);
    EXPECT_THROW(ScriptableItem::dict(), std::runtime_error);  // tried again, fails again
    EXPECT_EQ(ScriptableItem::dictById().size(), 2u);          // the ids differ
}

TEST_F(RegistryTest, BundleManagerKeepsTheFirstBundle) {
    TempFolder first, second;
    first.Write("lang_english.json", R"({"a":"first"})");
    second.Write("lang_english.json", R"({"a":"second"})");
    EXPECT_FALSE(BundleManager::LoadAllAssets({}, "language").has_value());
    BundleManager::Load("language", first.str());
    // Loading under a name already taken changes nothing: the text read below is the first
    // folder's.
    BundleManager::Load("language", second.str());
    auto asset = BundleManager::LoadAsset({"TextAsset"}, "language", "lang_english");
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->text, R"({"a":"first"})");
    EXPECT_FALSE(BundleManager::LoadAsset({"TextAsset"}, "language", "lang_klingon"));
    LogCapture log;
    BundleManager::Load("skills", (first.path() / "missing").string());
    EXPECT_FALSE(BundleManager::IsLoaded("skills"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[BundleManager]"));
    // The callback gets nullopt in both failures; the logged message tells a missing bundle from a
    // missing asset, so its wording is part of the check.
    BundleManager::LoadAssetAsync({"TextAsset"}, "quests", "x", [](std::optional<Asset> a) { EXPECT_FALSE(a); });
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[BundleManager] Bundle bulunamadı: quests"));
    BundleManager::LoadAssetAsync({"TextAsset"}, "language", "nope", [](std::optional<Asset> a) { EXPECT_FALSE(a); });
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[BundleManager] Asset bulunamadı: nope (TextAsset)"));
}

TEST_F(RegistryTest, ResourcePathsStayInsideTheResources) {
    EXPECT_TRUE(Resources::Load("Language/lang_english"));
    // A path that climbs out with .. is refused even when it leads back in.
    EXPECT_FALSE(Resources::Load("../resources/Language/lang_english"));
    EXPECT_FALSE(Resources::Load("/etc/passwd"));
    EXPECT_FALSE(Resources::Load("Language/lang_none"));
}

TEST_F(RegistryTest, QuestsAndRecipes) {
    const auto& quests = ScriptableQuest::dict();
    EXPECT_EQ(quests.size(), 9u);
    EXPECT_EQ(ScriptableQuest::dictById().at("12")->predecessor, ScriptableQuest::dictById().at("11"));

    Quest hunt(*ScriptableQuest::dictById().at("11"));
    EXPECT_EQ(hunt.predecessor(), "");
    EXPECT_FALSE(hunt.IsFulfilled(0));
    EXPECT_EQ(hunt.ToolTip(0).find("<i>Completed!</i>"), std::string::npos);
    // Ten kills meet the amount, which turns on both IsFulfilled and the {STATUS} text.
    hunt.killed = 10;
    EXPECT_TRUE(hunt.IsFulfilled(0));
    EXPECT_NE(hunt.ToolTip(0).find("Kill 10 Wolf: 10"), std::string::npos) << hunt.ToolTip(0);
    EXPECT_NE(hunt.ToolTip(0).find("<i>Completed!</i>"), std::string::npos);
    Quest pelts(*ScriptableQuest::dictById().at("12"));
    EXPECT_EQ(pelts.predecessor(), "quest_wolf_hunt");
    // killed is still 0 here, so the result depends on the gathered count alone, with 5 as the
    // amount.
    EXPECT_FALSE(pelts.IsFulfilled(4));
    EXPECT_TRUE(pelts.IsFulfilled(5));
    EXPECT_EQ(pelts.rewardItemCount(), (std::vector<int32_t>{5, 1}));
    Quest missing;
    missing.hash = 1;
    EXPECT_THROW(missing.data(), std::out_of_range);

    const auto* health = &ScriptableItem::GetItem("potion_health");
    const auto* mana = &ScriptableItem::GetItem("potion_mana");
    const auto* other = &ScriptableItem::GetItem("scroll_upgrade");
    const ScriptableRecipe* recipe = ScriptableRecipe::dict().at("recipe_potion_health_big");
    // The recipe takes two health and one mana. Order is free but the counts must match, and a
    // surplus entry fails even when it is null.
    EXPECT_TRUE(recipe->CanCraftWith({mana, health, health}));
    EXPECT_FALSE(recipe->CanCraftWith({health, mana}));
    EXPECT_FALSE(recipe->CanCraftWith({health, health, mana, other}));
    EXPECT_FALSE(recipe->CanCraftWith({health, health, mana, nullptr}));
    ScriptableRecipe empty;
    // A recipe without ingredients cannot be crafted, even from an equally empty list.
    EXPECT_FALSE(empty.CanCraftWith({}));
}

}  // namespace
