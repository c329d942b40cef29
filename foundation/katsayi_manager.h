#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

// One row of the class coefficient table; every value is a decimal text.
struct Katsayi {
    std::string sClass, ShortSword, Sword, Axe, Club, Spear, Pole, Scythe, Hammer, Staff, Bow, Hp, Mp, Sp, Ac,
        Hitrate, Evasionrate;

    // The factor of a column text: comma or point as decimal separator; a
    // value above 1 (for Hp: 1 or more) counts in hundred-thousandths.
    static float Factor(const std::string& text, bool isHp = false, float multiplier = 1.0f);

    // The weapon factor for an ItemKind ("DAGGER", "SWORD", ...): Staff x 3,
    // Bow x 0.45 in the main hand; 0 for any other kind.
    float WeaponFactor(const std::string& itemKind, bool bowInMainHand = false) const;
    float HpFactor() const { return Factor(Hp, true); }
    float AcFactor() const { return Factor(Ac); }
};

struct Katsayilar {
    std::vector<Katsayi> classlar;
};

// The class coefficient table, on the object tagged "ItemManager". Scene
// setting "jsonList": the resource path of the table text.
class KatsayiManager : public Component {
public:
    KatsayiManager() = default;
    explicit KatsayiManager(const nlohmann::json& settings);

    std::string jsonList;
    Katsayilar ClassList;
    std::unordered_map<std::string, int32_t> ItemIndexs;

    void Start() override;
    // Parses the table; two rows with one sClass are a content error (throws).
    void Load(const std::string& json);
    // The row of a class code, nullptr when none.
    const Katsayi* Row(int32_t classCode) const;
};
