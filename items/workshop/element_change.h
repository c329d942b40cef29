#pragma once
// Element scrolls on equipment: an add scroll puts its element in the first free element place,
// the removal scroll clears them (`PlayerScripts.CmdChangeElementOfItem`).
#include <cstdint>

class Player;
struct Item;
class EquipmentItem;

namespace ElementChange {

// The outcome of a scroll on an item, without the bag: the popup key, and the changed item when
// the change is made.
struct Outcome {
    const char* key = nullptr;  // nullptr: a silent stop
    bool changed = false;
    bool respond = false;  // TargetAddElementToItemResponse(true) follows
};
// `stockDamage` is the stat table's elemental damage of the item at level 1.
Outcome Apply(Item& item, const EquipmentItem& def, const Item& scroll, int32_t stockDamage);

void CmdChangeElementOfItem(Player& p, int32_t selectedSlot, int32_t selectedScrollSlot);

}  // namespace ElementChange
