/*
 * Fills two tables from JSON: monster stats with an index from sSid to row, and drop groups whose
 * rows point at item definitions. The monster table is read in Start or by a direct call to Load,
 * and until then ItemIndex and GetMonsterValues find no row. The drop groups are parsed in the
 * constructor, which looks items up in ScriptableItem::dict by the hash of their asset name, so an
 * unknown item fails there.
 */
#include "foundation/mob_manager.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "foundation/definition_json.h"
#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "platform/assets/assets.h"

// The macro uses the member name as the JSON key too, so renaming a field of Mob changes the file
// format.
static void from_json(const nlohmann::json& j, Mob& m) {
#define F(name) ReadField(j, #name, m.name)
    F(sSid); F(strName); F(sPid); F(sSize); F(sLevel); F(iExp); F(iLoyalty); F(iHpPoint); F(sAc); F(sDamage);
    F(sAttackDelay); F(bySpeed1); F(sItem); F(iMagic1); F(iMagic2); F(iMagic3); F(byAttackRange);
    F(byTracingRange); F(iMoney);
#undef F
}

MobManager::MobManager(const nlohmann::json& settings) { ReadField(settings, "jsonList", jsonList); }

void MobManager::Start() {
    std::string fallback;
    if (!jsonList.empty())
        if (auto asset = Resources::Load(jsonList)) fallback = asset->text;
    Load(fallback);
}

void MobManager::Load(const std::string& fallbackJson) {
    std::string text = fallbackJson;
    if (auto bundle = BundleManager::LoadAsset({"TextAsset"}, "monsters", "monsters")) text = bundle->text;
    // Parsed into a local before the members are touched: text that fails to parse throws and
    // leaves the previous table and index in place.
    Mobs parsed;
    ReadField(nlohmann::json::parse(text), "mobs", parsed.mobs);
    MobsList = std::move(parsed);
    // The stored positions refer to MobsList.mobs, so the index is rebuilt whenever the list is
    // replaced.
    ItemIndexs.clear();
    for (size_t i = 0; i < MobsList.mobs.size(); ++i)
        ItemIndexs.emplace(MobsList.mobs[i].sSid, static_cast<int32_t>(i));  // the first row wins
}

int32_t MobManager::ItemIndex(const std::string& id) const {
    auto it = ItemIndexs.find(id);
    return it == ItemIndexs.end() ? -1 : it->second;
}

std::optional<std::array<int32_t, 7>> MobManager::GetMonsterValues(const std::string& id) const {
    int32_t index = ItemIndex(id);
    if (index < 0) return std::nullopt;
    const Mob& m = MobsList.mobs[static_cast<size_t>(index)];
    return std::array<int32_t, 7>{m.iExp, m.iLoyalty, m.iHpPoint, m.sAc, m.sDamage, m.iMoney, m.sLevel};
}

DropChancesManager::DropChancesManager(const nlohmann::json& settings) {
    // Inline groups win when both settings are present; with neither, types stays empty.
    if (settings.contains("types")) {
        types = ParseTypes(settings["types"]);
    } else if (settings.contains("typesResource")) {
        std::string path = settings["typesResource"].get<std::string>();
        auto asset = Resources::Load(path);
        if (!asset) throw std::runtime_error("drop groups " + path + " not found");
        types = ParseTypes(nlohmann::json::parse(asset->text));
    }
}

std::vector<ItemTypes> DropChancesManager::ParseTypes(const nlohmann::json& j) {
    // An object without "types" throws from at().
    const nlohmann::json& list = j.is_object() ? j.at("types") : j;
    std::vector<ItemTypes> out;
    for (const auto& g : list) {
        ItemTypes group;
        ReadField(g, "name", group.name);
        ReadField(g, "level", group.level);
        if (g.contains("dropChances"))
            for (const auto& d : g["dropChances"]) {
                ItemDropChance row;
                std::string item;
                ReadField(d, "item", item);
                const auto& dict = ScriptableItem::dict();
                auto it = dict.find(Extensions::GetStableHashCode(item));
                // Throws rather than skipping the row, so one bad name rejects the entire list.
                if (it == dict.end()) throw std::runtime_error("drop group " + group.name + " names an unknown item " + item);
                row.item = it->second;
                ReadField(d, "probability", row.probability);
                ReadField(d, "arti", row.arti);
                ReadField(d, "NonTradeable", row.NonTradeable);
                ReadField(d, "Absolute", row.Absolute);
                group.dropChances.push_back(row);
            }
        out.push_back(std::move(group));
    }
    return out;
}
