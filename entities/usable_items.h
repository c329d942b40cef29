#pragma once
// What using an inventory item does on the server: equipment goes on, potions
// heal and grant buffs, packs open into bound items, scrolls summon monsters.
// The item definitions live below this library; Register binds these rules to
// their CanUse / Use hooks.
#include <cstdint>

class EquipmentItem;
class MonsterScrollItem;
class PackItem;
class Player;
class PotionItem;
class UsableItem;

namespace UsableItems {

// Binds UsableItem::behaviours() to the rules below. Server start-up and tests.
void Register();

// Level >= minLevel; equipment: some equipment slot accepts it.
bool CanUse(const UsableItem& item, Player& player, int32_t inventoryIndex);
// Dispatches to the kind's Use; kinds without one do nothing.
void Use(const UsableItem& item, Player& player, int32_t inventoryIndex);

// The first equipment index that accepts the inventory item, -1 when none.
int32_t FindEquipableSlotFor(const EquipmentItem& item, const Player& player, int32_t inventoryIndex);
// Whether the inventory item at inventoryIndex may go into equipmentIndex.
// Indexes out of range and an empty inventory slot answer false.
bool CanEquip(const EquipmentItem& item, const Player& player, int32_t inventoryIndex, int32_t equipmentIndex);

void UseEquipment(const EquipmentItem& item, Player& player, int32_t inventoryIndex);
void UsePotion(const PotionItem& item, Player& player, int32_t inventoryIndex);
void UsePack(const PackItem& item, Player& player, int32_t inventoryIndex);
void UseMonsterScroll(const MonsterScrollItem& item, Player& player, int32_t inventoryIndex);

}  // namespace UsableItems
