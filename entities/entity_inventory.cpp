// Counting, finding, room, adding and removing items in the inventory.
#include <algorithm>

#include "entities/entity.h"
#include "foundation/scriptable_item.h"
#include "platform/engine/log.h"

namespace {

// Gives entities their item bookkeeping on top of the inventory list held by OnlyOwnerSync. The
// helpers use the cached component, or look it up when the pointer is null, and yield null when
// there is none; the queries then answer 0, -1 or false. Adding and removing first check that the
// whole amount fits or is there, then change slot copies and write them back with Set. Most of the
// work is limited to the main slots, though InventoryCount and GetInventoryIndexByName search the
// whole list.
const SyncList<ItemSlot>* Inventory(const Entity& e) {
    const OnlyOwnerSync* o = e.onlyOwnerSync ? e.onlyOwnerSync : e.GetComponent<OnlyOwnerSync>();
    return o ? &o->inventory : nullptr;
}

SyncList<ItemSlot>* Inventory(Entity& e) {
    OnlyOwnerSync* o = e.onlyOwnerSync ? e.onlyOwnerSync : e.GetComponent<OnlyOwnerSync>();
    return o ? &o->inventory : nullptr;
}

// The smaller value protects against a list shorter than the main section.
size_t MainSlots(const SyncList<ItemSlot>& inv) {
    return std::min<size_t>(inv.size(), Entity::kMainInventorySlots);
}

bool SameKind(const Item& a, const Item& b) { return a.name() == b.name(); }

}  // namespace

int32_t Entity::InventorySlotsFree() const {
    const auto* inv = Inventory(*this);
    if (!inv) return 0;
    int32_t n = 0;
    for (size_t i = 0; i < MainSlots(*inv); ++i)
        if ((*inv)[i].amount == 0) ++n;
    return n;
}

int32_t Entity::InventoryCountWithName(const std::string& itemName) const {
    const auto* inv = Inventory(*this);
    if (!inv) return 0;
    int32_t n = 0;
    for (size_t i = 0; i < MainSlots(*inv); ++i) {
        const ItemSlot& s = (*inv)[i];
        if (s.amount > 0 && s.item.name() == itemName) n += s.amount;
    }
    return n;
}

// Compares whole items rather than names, and also counts slots past the main section.
int32_t Entity::InventoryCount(const Item& item) const {
    const auto* inv = Inventory(*this);
    if (!inv) return 0;
    int32_t n = 0;
    for (const ItemSlot& s : *inv)
        if (s.amount > 0 && s.item == item) n += s.amount;
    return n;
}

int32_t Entity::GetInventoryIndexByName(const std::string& itemName) const {
    const auto* inv = Inventory(*this);
    if (!inv) return -1;
    for (size_t i = 0; i < inv->size(); ++i) {
        const ItemSlot& s = (*inv)[i];
        if (s.amount > 0 && s.item.name() == itemName) return static_cast<int32_t>(i);
    }
    return -1;
}

// Plays the addition through without changing anything. Adding 25 with a maxStack of 20 next to a
// stack of 15 leaves 20 after that stack, and one empty slot takes the rest. Stacks merge only
// when cantTradable agrees.
bool Entity::InventoryCanAdd(const Item& item, int32_t amount) const {
    const auto* inv = Inventory(*this);
    if (!inv) return false;
    int32_t maxStack = item.maxStack();
    for (size_t i = 0; i < MainSlots(*inv); ++i) {
        const ItemSlot& s = (*inv)[i];
        if (s.amount > 0) {
            if (SameKind(s.item, item) && s.item.cantTradable == item.cantTradable) amount -= maxStack - s.amount;
        } else {
            amount -= maxStack;
        }
        if (amount <= 0) return true;
    }
    return false;
}

bool Entity::InventoryAdd(const Item& item, int32_t amount) {
    // Checking the room first keeps a full inventory from receiving part of the amount.
    if (amount <= 0 || !InventoryCanAdd(item, amount)) return false;
    auto* inv = Inventory(*this);
    for (size_t i = 0; i < MainSlots(*inv); ++i) {
        // The slot is a copy, so the change reaches the list only through Set.
        ItemSlot s = (*inv)[i];
        if (s.amount > 0) {
            if (!SameKind(s.item, item) || s.item.cantTradable != item.cantTradable) continue;
            amount -= s.IncreaseAmount(amount);
        } else {
            int32_t put = std::min(amount, item.maxStack());
            s = ItemSlot(item, put);
            amount -= put;
        }
        inv->Set(i, s);
        if (amount <= 0) return true;
    }
    // Reached only if the fill placed less than InventoryCanAdd promised.
    Log::Error("inventory add failed: " + item.name() + " " + std::to_string(amount));
    return false;
}

// Removes only when the whole amount is there; a short count changes nothing.
bool Entity::InventoryRemove(const Item& item, int32_t amount) {
    if (InventoryCountWithName(item.name()) < amount) return false;
    auto* inv = Inventory(*this);
    // Without an inventory the count is 0, so only a request for nothing gets this far and
    // succeeds.
    if (!inv) return amount <= 0;
    for (size_t i = 0; i < MainSlots(*inv) && amount > 0; ++i) {
        ItemSlot s = (*inv)[i];
        if (s.amount <= 0 || !SameKind(s.item, item)) continue;
        // The amount is drawn from the front: removing 30 from stacks of 20 and 15 leaves 0 and 5.
        // cantTradable plays no part here.
        amount -= s.DecreaseAmount(amount);
        inv->Set(i, s);
    }
    return amount <= 0;
}
