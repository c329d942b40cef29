/*
 * Loads the class coefficient table and turns its text columns into factors. Start fetches the
 * resource named by jsonList and passes its text to Load, which fills the rows and an index from
 * class code to position. Row uses that index, and the returned row computes its factors on
 * demand.
 */
#include "foundation/katsayi_manager.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "foundation/definition_json.h"
#include "foundation/text_replace.h"
#include "platform/assets/assets.h"
#include "platform/engine/numbers.h"

// The macro uses the field name as the JSON key too, so renaming a field changes the key that is
// read.
static void from_json(const nlohmann::json& j, Katsayi& k) {
#define F(name) ReadField(j, #name, k.name)
    F(sClass); F(ShortSword); F(Sword); F(Axe); F(Club); F(Spear); F(Pole); F(Scythe); F(Hammer); F(Staff);
    F(Bow); F(Hp); F(Mp); F(Sp); F(Ac); F(Hitrate); F(Evasionrate);
#undef F
}

// The multiplier applies before the threshold test. "950" becomes 0.0095, while "1" stays 1 unless
// isHp is set, which gives 0.00001.
float Katsayi::Factor(const std::string& text, bool isHp, float multiplier) {
    float value = Numbers::ParseFloat(ReplaceAll(text, ",", ".")) * multiplier;
    if (isHp ? value >= 1.0f : value > 1.0f) value /= 100000.0f;
    return value;
}

float Katsayi::WeaponFactor(const std::string& kind, bool bowInMainHand) const {
    if (kind == "DAGGER") return Factor(ShortSword);
    if (kind == "SWORD") return Factor(Sword);
    if (kind == "AXE") return Factor(Axe);
    if (kind == "MACE") return Factor(Club);
    if (kind == "SPEAR") return Factor(Spear);
    if (kind == "SCYTHE") return Factor(Scythe);
    if (kind == "HAMMER") return Factor(Hammer);
    if (kind == "STAFF") return Factor(Staff, false, 3.0f);
    if (kind == "BOW") {
        float f = Factor(Bow);
        return bowInMainHand ? f * 0.45f : f;
    }
    return 0.0f;
}

KatsayiManager::KatsayiManager(const nlohmann::json& settings) { ReadField(settings, "jsonList", jsonList); }

void KatsayiManager::Start() {
    auto asset = Resources::Load(jsonList);
    if (!asset) throw std::runtime_error("class coefficient table " + jsonList + " not found");
    Load(asset->text);
}

// Works on local copies and moves them in at the end, so a parse error or duplicate class leaves
// the previous table intact.
void KatsayiManager::Load(const std::string& json) {
    Katsayilar parsed;
    ReadField(nlohmann::json::parse(json), "classlar", parsed.classlar);
    std::unordered_map<std::string, int32_t> index;
    for (size_t i = 0; i < parsed.classlar.size(); ++i)
        if (!index.emplace(parsed.classlar[i].sClass, static_cast<int32_t>(i)).second)
            throw std::runtime_error("two class coefficient rows for class " + parsed.classlar[i].sClass);
    ClassList = std::move(parsed);
    ItemIndexs = std::move(index);
}

// The pointer refers into ClassList, so a later successful Load invalidates it.
const Katsayi* KatsayiManager::Row(int32_t classCode) const {
    auto it = ItemIndexs.find(std::to_string(classCode));
    return it == ItemIndexs.end() ? nullptr : &ClassList.classlar[static_cast<size_t>(it->second)];
}
