// The item services of the shipped game can be reached in play: each item they use up is sold
// by an NPC of "rizador" for a price, or dropped by a monster placed on one of its maps through
// the shipped drop tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

nlohmann::json Load(const fs::path& p) {
    std::ifstream in(p);
    return nlohmann::json::parse(in);
}

TEST(ItemSources, EveryServiceItemIsSoldOrDroppedOnTheShippedMaps) {
    const char* data = std::getenv("GAME_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const fs::path root(data);
    std::map<std::string, int64_t> price;
    const nlohmann::json items = Load(root / "resources" / "Items" / "items.json");
    for (const auto& it : items)
        price[it.value("name", "")] = it.contains("buyPrice") && it["buyPrice"].is_number() ? it["buyPrice"].get<int64_t>() : 0;
    const nlohmann::json groups = Load(root / "resources" / "Tables" / "dropGroups.json");
    const nlohmann::json& tables = groups.at("types");

    std::set<std::string> sold, dropped;
    for (const char* map : {"rizador", "cz", "vuvoda", "zerararo", "emc"}) {
        const fs::path scene = root / "scenes" / (std::string(map) + ".json");
        if (!fs::exists(scene)) continue;
        const nlohmann::json placed = Load(scene);
        for (const auto& o : placed.value("objects", nlohmann::json::array()))
            for (const auto& c : o.value("components", nlohmann::json::array())) {
                for (const auto& n : c.value("saleItems", nlohmann::json::array()))
                    if (price[n.get<std::string>()] > 0) sold.insert(n.get<std::string>());
                for (const auto& level : c.value("dropLevels", nlohmann::json::array())) {
                    const size_t i = level.get<size_t>();
                    if (i < tables.size())
                        for (const auto& row : tables[i].value("dropChances", nlohmann::json::array()))
                            dropped.insert(row.value("item", ""));
                }
            }
    }
    const std::vector<std::string> services = {
        // upgrade, jewellery, stat, curse and element scrolls of the anvil
        "scroll_upgrade", "scroll_jus", "scroll_bus_low", "scroll_stat_str", "scroll_stat_dex", "scroll_stat_hp",
        "scroll_stat_int", "scroll_stat_mp", "scroll_stat_clear", "scroll_cursedRemoval", "scroll_element_remove",
        "scroll_element_fire",
        // crackable items, premium boxes, the jewellery coupon, the summon, the pet and the mattock
        "crackable_old_sword_warrior", "crackable_chest", "crack_greenChest", "crack_orange_taki", "kc_GoldPremium",
        "kc_silverPremium", "crackable_old_taki_ring", "gorev_monsterSummon_1", "pet_wolf", "silah_mattock",
        "kc_exp_scroll"};
    for (const std::string& item : services) {
        ASSERT_TRUE(price.count(item)) << item << " is no shipped item";
        EXPECT_TRUE(sold.count(item) || dropped.count(item)) << item << " has no source in play";
    }
}

}  // namespace
