/*
 * Checks lookups by key, by phrase and by text, then checks the language tables themselves against
 * the keys found in the sources. The table and the language code are static state in Dil, so the
 * fixture resets the content around each test. A test that wants another language or a bundle's
 * table from the start sets it up before its first lookup, because that lookup loads the table.
 * The last test goes round Dil and parses the table of every listed language directly.
 */
#include "foundation/dil.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/scriptable_item.h"
#include "foundation/test_content.h"
#include "platform/assets/assets.h"

namespace {

class DilTest : public ::testing::Test {
protected:
    void SetUp() override { ResetContent(); }
    void TearDown() override { ResetContent(); }
};

TEST_F(DilTest, GetWithDefaults) {
    EXPECT_EQ(Dil::Get("attack_power"), "Attack Power");
    EXPECT_EQ(Dil::Get("no_such_key"), "no_such_key");
    EXPECT_EQ(Dil::Get("no_such_key", "Shown"), "Shown");
}

TEST_F(DilTest, LanguageComesFromThePreferenceOnce) {
    std::string code = "turkish";
    // The lambda captures code by reference, so the change to "german" below would show up if the
    // preference were read a second time.
    Dil::LanguagePreference() = [&] { return code; };
    EXPECT_EQ(Dil::Get("attack_power"), "Saldırı Gücü");
    code = "german";
    EXPECT_EQ(Dil::LangSelected(), "turkish");
    EXPECT_EQ(Dil::Get("attack_power"), "Saldırı Gücü");
}

TEST_F(DilTest, LineBreaksAndBundleSwitch) {
    // This lookup also loads the built-in table, so the bundle written next can only take effect
    // through the explicit switch.
    EXPECT_EQ(Dil::Get("tips_2"), "Potions heal you at once.\nKeep some on your skill bar.");
    TempFolder bundle;
    bundle.Write("lang_english.json", R"({"tips_2":"One{n}Two"})");
    BundleManager::Load("language", bundle.str());
    Dil::SwitchLanguageToBundle();
    EXPECT_EQ(Dil::Get("tips_2"), "One{n}Two");
    EXPECT_EQ(Dil::Get("attack_power"), "attack_power");  // the bundle's table replaces the whole table
}

TEST_F(DilTest, BadTableFailsAndIsTriedAgain) {
    TempFolder bundle;
    bundle.Write("lang_english.txt", "{not json");
    BundleManager::Load("language", bundle.str());
    EXPECT_THROW(Dil::Get("attack_power"), std::runtime_error);
    // The second lookup must throw as well: a failed load may not leave an empty table behind, or
    // keys would silently be shown as texts.
    EXPECT_THROW(Dil::Get("attack_power"), std::runtime_error);
}

TEST_F(DilTest, GetParcali) {
    EXPECT_EQ(Dil::GetParcali("dont_have_space_inventory"), "You don't have enough space in your inventory.");
    // "100" holds no "_" and passes through unchanged between two words that are looked up.
    EXPECT_EQ(Dil::GetParcali("attack_power 100 defence_ability"), "Attack Power 100 Defense Ability");
    EXPECT_EQ(Dil::GetParcali("attack_power or attack_power"), "Attack Power or Attack Power");
    EXPECT_EQ(Dil::GetParcali("defense"), "Defense");  // one word: looked up whole
    EXPECT_EQ(Dil::GetParcali("unknown_key 5"), "unknown_key 5");
    EXPECT_EQ(Dil::GetParcali("dont_have_enough_item gorev_AverdGahSymbol"), "You don't have enough items. AverdGahSymbol");
}

TEST_F(DilTest, GetValueContainsKeys) {
    EXPECT_EQ(Dil::GetValueContainsKeys("MAX HEALTH"), ",max_health_bonus");
    EXPECT_EQ(Dil::GetValueContainsKeys("zzzz"), "");
}

// Every language key the code uses exists in every table: the keys written
// in the sources, the keys built from names (item asset and display names,
// "_text" of quest and premium items, weapon kinds, tips).
TEST_F(DilTest, EveryKeyTheCodeUsesIsInEveryTable) {
    namespace fs = std::filesystem;
    std::set<std::string> keys;
    fs::path root = fs::path(GameDataDir()).parent_path();
    // Matches a whole quoted literal of lower-case words joined by "_", and group 1 drops the
    // quotes. "attack_power" matches; "_text" and "lang_" do not, since each underscore needs
    // characters on both sides. Keys put together at run time are therefore added by hand below.
    const std::regex literal("\"([a-z0-9]+(?:_[a-z0-9]+)+)\"");
    for (const char* folder : {"foundation"}) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            auto name = entry.path().filename().string();
            // Test sources hold keys that are missing on purpose, such as "no_such_key".
            if (name.find("_test.cpp") != std::string::npos || name == "test_content.h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // The regex iterators point into this string, so it must be a named variable that
            // outlives the loop.
            std::string s = text.str();
            for (auto it = std::sregex_iterator(s.begin(), s.end(), literal); it != std::sregex_iterator(); ++it)
                keys.insert((*it)[1].str());
        }
    }
    // Literals that are no language keys.
    for (const char* notKey : {"lang_english", "scroll_element_remove"}) keys.erase(notKey);
    // If the scan stopped matching, the check below would pass while testing almost nothing.
    ASSERT_GT(keys.size(), 40u);
    for (int i = 1; i <= 9; ++i) keys.insert("tips_" + std::to_string(i));
    for (const ScriptableItem* def : ScriptableItem::BuiltIn()) {
        keys.insert(def->name);
        keys.insert(def->itemName);
        // The same name tests as in Item::ToolTip, which looks up name + "_text" for these items.
        if (def->name.find("gorev_") != std::string::npos || def->name.find("kc_") != std::string::npos)
            keys.insert(def->name + "_text");
        if (auto* e = dynamic_cast<const EquipmentItem*>(def); e && !e->ItemKind.empty()) keys.insert(e->ItemKind);
    }
    for (const char* code : {"english", "turkish", "german", "chinese"}) {
        auto asset = Resources::Load(std::string("Language/lang_") + code);
        // The asset is dereferenced next, so a missing table ends the test here; a missing key
        // below only records a failure, so one run lists them all.
        ASSERT_TRUE(asset) << code;
        auto table = nlohmann::json::parse(asset->text);
        for (const auto& key : keys) EXPECT_TRUE(table.contains(key)) << code << ": " << key;
    }
}

}  // namespace
