#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ScriptableItem;

// Element codes held in Item.effect1 / Item.effect2.
enum class ElementalType : uint8_t {
    STOCK = 0,    // nothing added: the element list of the stat-table row applies
    FIRE = 1,
    ICE = 2,
    LIGHTNING = 3,
    POISON = 4,
    REMOVED = 5,  // taken off by a removal scroll: the stat-table elements no longer apply
};

// One item instance. Everything that does not differ between two items of the
// same definition is read from the definition on every access.
struct Item {
    int32_t hash = 0;           // stable hash of the definition's asset name
    std::string lastTime;       // "dd.MM.yyyy HH:mm" local time; empty = never expires
    int32_t arti = 0;           // upgrade level
    uint8_t cantTradable = 0;   // 0 tradable, 1 bound, 2 locked by the owner
    uint8_t bonus = 0;          // 0 none, 1 str, 2 dex, 3 health, 4 int, 5 mana
    uint8_t effect1 = 0;        // ElementalType
    uint8_t effect2 = 0;        // ElementalType
    std::string IdentifyID;     // 7 letters A-Y, "q", or empty

    Item() = default;
    explicit Item(const ScriptableItem& definition);

    bool operator==(const Item&) const = default;

    // Derived from the definition; an unknown hash reads "newItem".
    const ScriptableItem& data() const;
    const std::string& name() const;
    int32_t maxStack() const;
    int64_t buyPrice() const;
    int64_t sellPrice() const;
    int64_t itemMallPrice() const;
    bool sellable() const;
    bool tradable() const;
    bool destroyable() const;
    bool untradableWithBank() const;
    const std::string& image() const;

    std::string ToolTip() const;

    // Whether the item deals damage of element `type` (1-4).
    // weaponStockElementalDamageTypes: element list of the item's stat-table
    // row, nullptr when absent.
    bool IsHaveElementalDamage(int32_t type, const std::vector<int32_t>* weaponStockElementalDamageTypes) const;
};

// An item and an amount; amount <= 0 means empty whatever `item` holds.
struct ItemSlot {
    Item item;
    int32_t amount = 0;

    ItemSlot() = default;
    ItemSlot(Item item, int32_t amount) : item(std::move(item)), amount(amount) {}

    bool operator==(const ItemSlot&) const = default;

    // Adds min(increaseBy, maxStack - amount); nothing when increaseBy < 0.
    int32_t IncreaseAmount(int32_t increaseBy);
    // Removes min(reduceBy, amount); nothing when reduceBy < 0. The item stays.
    int32_t DecreaseAmount(int32_t reduceBy);
};

// One row of a drop table.
struct ItemDropChance {
    const ScriptableItem* item = nullptr;
    float probability = 0;       // 0..1 per roll
    int32_t arti = 0;            // equipment: upgrade level; others: amount (1 when < 1)
    bool NonTradeable = false;   // the dropped item gets cantTradable 1
    bool Absolute = false;       // drops without a roll
};
