/*
 * Gives the workshop commands their shared access to a player's bag and gold, to NPCs and to item
 * definitions. Reads go through SlotAt and Gold, writes through SetSlot and SetGold, and all of
 * them reach the same owner-sync component. BagSnapshot builds on these to undo a change that
 * failed halfway. WorkshopState keeps per-player data between calls.
 */
#include "items/workshop/workshop_common.h"

#include <cmath>

#include "entities/player.h"
#include "entities/player_scripts.h"
#include "foundation/item_manager.h"
#include "foundation/scriptable_item.h"
#include "net/fast_sync.h"
#include "platform/engine/scene.h"
#include "world/npcs/npc_behaviour.h"

// Chances already present are kept: three or more entries in the first list, or one in the second,
// prevent the defaults from being added.
void WorkshopState::FillDefaultChances() {
    if (normalOrans.size() < 3)
        for (int32_t v : {1000, 1000, 700, 700, 600, 300, 100, 50, 10, 0}) normalOrans.push_back(v);
    if (normalOransTaki.empty())
        for (int32_t v : {1000, 800, 600}) normalOransTaki.push_back(v);
}

// Creates the component on first use, so callers always get a reference and later calls see the
// same state.
WorkshopState& WorkshopState::Of(Player& p) {
    if (auto* s = p.GetComponent<WorkshopState>()) return *s;
    return p.sceneObject().AddComponent<WorkshopState>();
}

namespace Workshop {

namespace {
OnlyOwnerSync* Owner(const Player& p) {
    return p.onlyOwnerSync ? p.onlyOwnerSync : p.GetComponent<OnlyOwnerSync>();
}
}  // namespace

const ItemSlot* SlotAt(const Player& p, int32_t slot) {
    OnlyOwnerSync* o = Owner(p);
    // Both limits are needed, since the synced list may be shorter or longer than the bag. Callers
    // must handle null, which also covers a player without the sync component.
    if (!o || slot < 0 || slot >= kBagSlots || static_cast<size_t>(slot) >= o->inventory.size()) return nullptr;
    return &o->inventory[static_cast<size_t>(slot)];
}

bool Filled(const Player& p, int32_t slot) {
    const ItemSlot* s = SlotAt(p, slot);
    return s && s->amount > 0;
}

void SetSlot(Player& p, int32_t slot, const ItemSlot& s) {
    // Writes through the list's Set instead of the pointer from SlotAt, which is read-only. An
    // invalid slot is ignored.
    if (SlotAt(p, slot)) Owner(p)->inventory.Set(static_cast<size_t>(slot), s);
}

void EmptySlot(Player& p, int32_t slot) {
    if (const ItemSlot* s = SlotAt(p, slot)) {
        ItemSlot copy = *s;
        // Only the amount is cleared; the item data stays in the slot, so callers must test the
        // amount, as Filled does.
        copy.amount = 0;
        SetSlot(p, slot, copy);
    }
}

int64_t Gold(const Player& p) {
    OnlyOwnerSync* o = Owner(p);
    return o ? o->gold.Get() : 0;
}

void SetGold(Player& p, int64_t gold) {
    if (OnlyOwnerSync* o = Owner(p)) o->gold = gold;
}

void Popup(Player& p, const std::string& key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

NpcBehaviour* MapNpc(const std::string& id) {
    for (NpcList* list : Scene::FindComponents<NpcList>(true))
        if (NpcBehaviour* npc = list->GetNpcByID(id)) return npc;
    return nullptr;
}

// A missing NPC returns null without a message, while one out of reach also shows "too_far".
// Height counts in the distance, and a player exactly at kNpcReach is still accepted.
NpcBehaviour* NpcNear(Player& p, const std::string& id) {
    NpcBehaviour* npc = MapNpc(id);
    if (!npc) return nullptr;
    const Vector3 a = p.position(), b = npc->position();
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > kNpcReach) {
        Popup(p, "too_far");
        return nullptr;
    }
    return npc;
}

const EquipmentItem* AsEquipment(const ScriptableItem& def) { return dynamic_cast<const EquipmentItem*>(&def); }
bool IsEquipment(const Item& item) { return AsEquipment(item.data()) != nullptr; }

std::string WithoutOld(std::string name) {
    // The search resumes where the cut was made, so "old_a_old_b" becomes "a_b".
    for (size_t at = name.find("old_"); at != std::string::npos; at = name.find("old_", at)) name.erase(at, 4);
    return name;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

const ItemManager* Tables() {
    SceneObject* o = Scene::FindWithTag("ItemManager");
    return o ? o->GetComponent<ItemManager>() : nullptr;
}

// Returns slots in ascending order. Without an arti any level counts; with one, only exact matches
// do.
std::vector<int32_t> UnlockedCopies(const Player& p, const std::string& name, std::optional<int32_t> arti) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < kBagSlots; ++i) {
        const ItemSlot* s = SlotAt(p, i);
        if (!s || s->amount <= 0 || s->item.cantTradable == 2 || s->item.name() != name) continue;
        if (arti && s->item.arti != *arti) continue;
        out.push_back(i);
    }
    return out;
}

// SlotAt gives null only past the end of the list, so no gaps arise and the index in slots equals
// the bag slot.
BagSnapshot BagSnapshot::Of(const Player& p) {
    BagSnapshot b;
    for (int32_t i = 0; i < kBagSlots; ++i)
        if (const ItemSlot* s = SlotAt(p, i)) b.slots.push_back(*s);
    b.gold = Gold(p);
    return b;
}

// Writes back only what differs, so untouched slots and unchanged gold cause no writes.
void BagSnapshot::Restore(Player& p) const {
    for (int32_t i = 0; i < static_cast<int32_t>(slots.size()); ++i)
        if (const ItemSlot* s = SlotAt(p, i); s && !(*s == slots[static_cast<size_t>(i)])) SetSlot(p, i, slots[static_cast<size_t>(i)]);
    if (Gold(p) != gold) SetGold(p, gold);
}

}  // namespace Workshop
