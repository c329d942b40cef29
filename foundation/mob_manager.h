#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"

// One row of the monster table.
struct Mob {
    std::string sSid, strName;
    int32_t sPid = 0, sSize = 0, sLevel = 0, iExp = 0, iLoyalty = 0, iHpPoint = 0, sAc = 0, sDamage = 0,
            sAttackDelay = 0, bySpeed1 = 0, sItem = 0, iMagic1 = 0, iMagic2 = 0, iMagic3 = 0, byAttackRange = 0,
            byTracingRange = 0, iMoney = 0;
};

struct Mobs {
    std::vector<Mob> mobs;
};

// The monster stat table, on the object tagged "DropChancesManager". Scene
// setting "jsonList": resource path of the fallback table text.
class MobManager : public Component {
public:
    MobManager() = default;
    explicit MobManager(const nlohmann::json& settings);

    std::string jsonList;
    Mobs MobsList;
    std::unordered_map<std::string, int32_t> ItemIndexs;

    void Start() override;
    // "monsters" of the bundle "monsters", else this text.
    void Load(const std::string& fallbackJson);
    int32_t ItemIndex(const std::string& id) const;
    // iExp, iLoyalty, iHpPoint, sAc, sDamage, iMoney, sLevel; nullopt without a row.
    std::optional<std::array<int32_t, 7>> GetMonsterValues(const std::string& id) const;
};

// One drop group.
struct ItemTypes {
    std::string name;
    int32_t level = 0;
    std::vector<ItemDropChance> dropChances;
};

// The numbered drop groups of the map, on the object tagged
// "DropChancesManager". Scene settings: "types" (the groups inline) or
// "typesResource" (resource path of a file {"types": [...]}); a drop row
// names its item by asset name.
class DropChancesManager : public Component {
public:
    DropChancesManager() = default;
    explicit DropChancesManager(const nlohmann::json& settings);

    std::vector<ItemTypes> types;

    // Parses {"types": [...]} or a bare array of groups.
    static std::vector<ItemTypes> ParseTypes(const nlohmann::json& j);
};
