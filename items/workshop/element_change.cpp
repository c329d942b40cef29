/*
 * Uses an element scroll on a piece of equipment. The command copies the target slot, lets `Apply`
 * judge and change the copy, then takes one scroll and writes the copy back. `Apply` itself knows
 * nothing of the bag or the player, so a refusal leaves the stored item untouched.
 */
#include "items/workshop/element_change.h"

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/item_manager.h"
#include "foundation/scriptable_item.h"
#include "items/inventory.h"
#include "items/workshop/workshop_common.h"

namespace ElementChange {
namespace {
using namespace Workshop;
// Marks an element place that has been cleared and may be filled again.
constexpr uint8_t kRemoved = 5;
}  // namespace

// With both places of a double-element item cleared, a scroll of element 2 gives 2 and 5; a scroll
// of element 3 then gives 2 and 3. A further one is refused until the removal scroll resets both
// to 5, unless the definition allows changing without removal.
Outcome Apply(Item& item, const EquipmentItem& def, const Item& scroll, int32_t stockDamage) {
    if (!def.CanChangeElement) return {"cannot_change_this_items_element"};
    uint8_t& e1 = item.effect1;
    uint8_t& e2 = item.effect2;
    const std::string& name = scroll.name();
    if (name == "scroll_element_remove") {
        if (e1 == kRemoved || e2 == kRemoved || def.CanChangeElementWithoutDeleteElement)
            return {"this_weapon_already_available_adding_elemental_bonus"};
        e1 = kRemoved;
        if (def.HaveDoubleElement) e2 = kRemoved;
        return {"weapon_element_removed_succesfully", true, false};
    }
    if (!StartsWith(name, "scroll_element_")) return {};
    const auto& levels = scroll.data().itemQualityLevels;
    if (levels.empty()) return {};
    const int32_t element = levels.front();
    if (element < 0 || element > 5) return {};
    const uint8_t E = static_cast<uint8_t>(element);
    const bool freePlace = def.HaveDoubleElement ? (e1 == kRemoved || e2 == kRemoved)
                                                 : (def.CanChangeElementWithoutDeleteElement || e1 == kRemoved);
    if (!freePlace) return {"remove_element_before_adding_new"};
    if (stockDamage == 0) return {"cannot_change_this_items_element"};
    if (e1 == E) return {"this_item_already_have_same_bonus"};
    if (E == 4 && !def.CanPoisonElement) return {"you_cannot_add_this_element_this_weapon"};
    // The first place is preferred, then the second on double-element items; overwriting a set
    // first place is the last resort.
    if (e1 == kRemoved || e1 == 0) e1 = E;
    else if ((e2 == kRemoved || e2 == 0) && def.HaveDoubleElement) e2 = E;
    else if (def.CanChangeElementWithoutDeleteElement) e1 = E;
    return {"weapon_element_added_succesfully", true, true};
}

void CmdChangeElementOfItem(Player& p, int32_t selectedSlot, int32_t selectedScrollSlot) {
    if (!Filled(p, selectedSlot) || !Filled(p, selectedScrollSlot)) return;
    ItemSlot target = *SlotAt(p, selectedSlot);
    const Item scroll = SlotAt(p, selectedScrollSlot)->item;
    const EquipmentItem* def = AsEquipment(target.item.data());
    if (!def) return;
    const ItemManager* tables = Tables();
    const int32_t stock = tables ? tables->GetItemElementalDamage(def->ItemID, 1) : 0;
    Outcome o = Apply(target.item, *def, scroll, stock);
    if (!o.key) return;
    if (o.changed) {
        // The scroll is taken before the item is written, so a failed decrease leaves the item
        // unchanged.
        if (!Inventory::InventoryDecrease(p, scroll.name(), 1)) return;
        SetSlot(p, selectedSlot, target);
    }
    Popup(p, o.key);
    if (o.respond) PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetAddElementToItemResponse", true);
}

}  // namespace ElementChange
