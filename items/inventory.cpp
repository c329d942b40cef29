/*
 * Answers queries about a player's bag and equipment and carries out the commands that move,
 * split, merge, delete, equip and use items. A change copies the ItemSlot out of the synced list,
 * edits the copy and writes it back with Set; editing the copy alone changes nothing. Item
 * commands make their changes inside Guarded, after checking state and indices. Searches,
 * deletion, use and equipping are limited to the main page, while swap, split and merge can reach
 * the further pages. The end of the code removes worn items whose time has run out and writes bank
 * slots as text.
 */
#include "items/inventory.h"

#include <cmath>
#include <exception>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_combat.h"
#include "entities/scriptable_skill.h"
#include "foundation/scriptable_item.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "platform/engine/dates.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "server/db/item_string.h"

PlayerInventoryState& PlayerInventoryState::Of(Player& player) {
    // The component is added on first use, so callers get a reference and need no null check.
    if (auto* s = player.GetComponent<PlayerInventoryState>()) return *s;
    return player.sceneObject().AddComponent<PlayerInventoryState>();
}

namespace Inventory {
namespace {

SyncList<ItemSlot>* Bag(Player& p) {
    // The cached pointer is used when set; otherwise the component is looked up, so this also
    // works before the cache is filled.
    OnlyOwnerSync* o = p.onlyOwnerSync ? p.onlyOwnerSync : p.GetComponent<OnlyOwnerSync>();
    return o ? &o->inventory : nullptr;
}
const SyncList<ItemSlot>* Bag(const Player& p) {
    const OnlyOwnerSync* o = p.onlyOwnerSync ? p.onlyOwnerSync : p.GetComponent<OnlyOwnerSync>();
    return o ? &o->inventory : nullptr;
}
int32_t BagSize(const Player& p) {
    const auto* b = Bag(p);
    return b ? static_cast<int32_t>(b->size()) : 0;
}
// Without a bag this is 0, so loops up to MainEnd never run and never touch the null pointer that
// Bag returned.
int32_t MainEnd(const Player& p) { return std::min(BagSize(p), kMainPage); }

template <class Body> void Guarded(Player& p, Body&& body) {
    Fault::Guard(p.entityName(), NetSide::sceneName, std::forward<Body>(body));
}

// Guard of swap, split and merge, in the order the checks run.
bool MoveGuard(const Player& p, int32_t from, int32_t to) {
    // Without a bag n is 0 and every index is refused, so a caller that got true may use Bag(p)
    // without a null check.
    int32_t n = BagSize(p);
    if (!InItemState(p) || from < 0) return false;
    if (to < 0 || from >= n) return false;
    if (from == to || to >= n) return false;
    return true;
}

// A player whose equipment list is too short for the slot counts as wearing no bag.
bool BagWorn(const Player& p, size_t slot) { return slot < p.equipment.size() && p.equipment[slot].amount != 0; }

}  // namespace

// --- queries ---

int32_t InventoryCount(const Player& p, const std::string& name) {
    const auto* b = Bag(p);
    int32_t n = 0;
    for (int32_t i = 0; i < MainEnd(p); ++i) {
        const ItemSlot& s = (*b)[i];
        if (s.amount > 0 && s.item.name() == name) n += s.amount;
    }
    return n;
}

int32_t InventorySearch(const Player& p, const std::string& name) {
    const auto* b = Bag(p);
    for (int32_t i = 0; i < MainEnd(p); ++i) {
        const ItemSlot& s = (*b)[i];
        if (s.amount > 0 && s.item.name() == name) return i;
    }
    return -1;
}

std::optional<std::vector<int32_t>> InventorySearchArray(const Player& p, const std::string& name) {
    const auto* b = Bag(p);
    std::vector<int32_t> out;
    // The filter is a non-zero item hash, not the amount that the neighbouring searches test.
    for (int32_t i = 0; i < MainEnd(p); ++i)
        if ((*b)[i].item.hash != 0 && (*b)[i].item.name() == name) out.push_back(i);
    // No match gives nullopt, never an empty vector, so a result that is present has at least one
    // index.
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::vector<int32_t>> InventorySearchArraySameArti(const Player& p, const std::string& name,
                                                                 int32_t arti) {
    const auto* b = Bag(p);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < MainEnd(p); ++i) {
        const ItemSlot& s = (*b)[i];
        if (s.amount > 0 && s.item.name() == name && s.item.arti == arti) out.push_back(i);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool InventoryDecrease(Player& p, const std::string& name, int32_t amount) {
    // All or nothing: a short bag keeps every item it had.
    if (amount < 0 || InventoryCount(p, name) < amount) return false;
    auto* b = Bag(p);
    int32_t left = amount;
    for (int32_t i = 0; i < MainEnd(p) && left > 0; ++i) {
        ItemSlot s = (*b)[i];
        if (s.amount <= 0 || s.item.name() != name) continue;
        // Takes what the stack holds, up to what is still due. For 7 pieces from stacks of 5 and
        // 4, the first gives 5, left becomes 2, and the second keeps 2.
        left -= s.DecreaseAmount(left);
        b->Set(i, s);
    }
    return true;
}

bool InventoryDecreaseWithArti(Player& p, const std::string& name, int32_t arti) {
    auto* b = Bag(p);
    for (int32_t i = 0; i < MainEnd(p); ++i) {
        ItemSlot s = (*b)[i];
        if (s.amount > 0 && s.item.name() == name && s.item.arti == arti) {
            // Takes one piece from the first stack that matches both name and arti; later stacks
            // are not touched.
            s.DecreaseAmount(1);
            b->Set(i, s);
            return true;
        }
    }
    return false;
}

void AmountDusur(Player& p, int32_t slot) {
    auto* b = Bag(p);
    // The index comes from the network: out of range is refused.
    if (!b || slot < 0 || slot >= static_cast<int32_t>(b->size())) return;
    ItemSlot s = (*b)[slot];
    s.DecreaseAmount(1);
    b->Set(slot, s);
}

int32_t GetEquipmentIndexByName(const Player& p, const std::string& name) {
    for (size_t i = 0; i < p.equipment.size(); ++i) {
        const ItemSlot& s = p.equipment[i];
        if (s.amount > 0 && s.item.name() == name) return static_cast<int32_t>(i);
    }
    return -1;
}

std::string equipmentToString(const Player& p) {
    std::string out;
    // Empty slots are not skipped, so the nth field belongs to the nth slot. Each field starts
    // with the separator, as in "|a|b".
    for (const ItemSlot& s : p.equipment) out += "|" + s.item.name();
    return out;
}

std::string equipmentartiToString(const Player& p) {
    std::string out;
    for (const ItemSlot& s : p.equipment) out += "|" + std::to_string(s.item.arti);
    // Same layout as equipmentToString, so the fields of both texts match by position.
    return out;
}

// --- commands ---

void CmdSwapInventoryInventory(Player& p, int32_t from, int32_t to) {
    Guarded(p, [&] {
        if (!MoveGuard(p, from, to)) return;
        if (from >= kMainPage || to >= kMainPage) {
            // A swap within the main page needs no bag. If either index lies past it but both are
            // below kSecondPageEnd, the bag in kBagSlot1 is needed; as soon as one reaches the
            // third page, the one in kBagSlot2.
            bool secondPageOnly = from < kSecondPageEnd && to < kSecondPageEnd;
            if (!BagWorn(p, secondPageOnly ? kBagSlot1 : kBagSlot2)) return;
        }
        auto* b = Bag(p);
        // Both slots are copied before the first Set; reading the second one afterwards could
        // return what was just written.
        ItemSlot a = (*b)[from], c = (*b)[to];
        b->Set(from, c);
        b->Set(to, a);
    });
}

void CmdInventorySplit(Player& p, int32_t from, int32_t to) {
    Guarded(p, [&] {
        if (!MoveGuard(p, from, to)) return;
        auto* b = Bag(p);
        ItemSlot src = (*b)[from];
        if (src.amount < 2 || (*b)[to].amount != 0) return;
        // Rounds down, so the source keeps the odd piece: 5 splits into 3 that stay and 2 that
        // move. With at least 2 pieces neither side ends up empty.
        int32_t half = src.amount / 2;
        ItemSlot dst(src.item, half);
        src.amount -= half;
        b->Set(from, src);
        b->Set(to, dst);
    });
}

void CmdInventorySplitWithCount(Player& p, int32_t from, int32_t Count) {
    auto* b = Bag(p);
    if (!b) return;
    for (int32_t i = 0; i < MainEnd(p); ++i) {
        if ((*b)[i].amount != 0) continue;
        // The first empty main-page slot takes the split; nothing more is tried.
        Guarded(p, [&] {
            // Checked here because the player picks only the source and the count; the target i is
            // chosen by the loop.
            if (Count <= 0 || !InItemState(p) || from < 0 || from >= MainEnd(p) || from == i) return;
            ItemSlot src = (*b)[from];
            // The source must keep at least one piece: 10 with a Count of 4 leaves 6, while a
            // Count of 10 is refused.
            if (src.amount <= Count || src.amount < 2) return;
            ItemSlot dst(src.item, Count);
            src.amount -= Count;
            b->Set(from, src);
            b->Set(i, dst);
        });
        return;
    }
}

void CmdInventoryMerge(Player& p, int32_t from, int32_t to) {
    Guarded(p, [&] {
        if (!MoveGuard(p, from, to)) return;
        auto* b = Bag(p);
        ItemSlot src = (*b)[from], dst = (*b)[to];
        if (src.amount <= 0 || dst.amount <= 0) return;
        // The merged stack keeps only the target's item data, so pieces with another lock or end
        // time would lose theirs.
        if (src.item.name() != dst.item.name() || src.item.cantTradable != dst.item.cantTradable ||
            src.item.lastTime != dst.item.lastTime)
            return;
        // Only what the target took leaves the source. If 8 are offered and 5 fit, the source
        // keeps 3 and no piece is lost or doubled.
        int32_t moved = dst.IncreaseAmount(src.amount);
        src.DecreaseAmount(moved);
        b->Set(from, src);
        b->Set(to, dst);
    });
}

void CmdSwapInventoryTrash(Player& p, int32_t) { Log::Info("SILME TALEBINDE BULUNDU!"); }
void CmdSwapTrashInventory(Player&, int32_t) {}

namespace {
// The deletion rules: a destroyable, unlocked item of the main page, in an item state. The
// "sildi" row is written first; a fault while logging does not keep the item.
void DeletePieces(Player& p, int32_t index, bool wholeStack) {
    if (!InItemState(p) || index < 0 || index >= MainEnd(p)) return;
    auto* b = Bag(p);
    ItemSlot s = (*b)[index];
    // Only the value 2 blocks a deletion here; an item with cantTradable 1 can still be destroyed.
    if (s.amount <= 0 || !s.item.destroyable() || s.item.cantTradable == 2) return;
    try {
        auto& log = EntityHooks::Current().InsertLog;
        // The item name first, then its instance id, as the other item rows.
        if (log) log(p.entityName(), "Cop", "sildi", s.item.name(), s.item.IdentifyID, s.item.arti);
    } catch (const std::exception& e) {
        Log::Warning(std::string("sildi row not written: ") + e.what());
    }
    if (wholeStack) s.amount = 0;
    else s.DecreaseAmount(1);
    b->Set(index, s);
}
}  // namespace

void CmdInventoryDelete(Player& p, int32_t index) {
    Guarded(p, [&] { DeletePieces(p, index, true); });
}

void CmdSwapInventoryEquip(Player& p, int32_t inventoryIndex, int32_t equipmentIndex) {
    Guarded(p, [&] {
        StateEnum st = p.state();
        if (st == StateEnum::PAZAR || st == StateEnum::TRADING) return;
        auto* b = Bag(p);
        // With a bad index or a dead player nothing is swapped, but the bonus and the abilities
        // below are still worked out again.
        bool act = equipmentIndex >= 0 && equipmentIndex < static_cast<int32_t>(p.equipment.size()) &&
                   inventoryIndex >= 0 && inventoryIndex < MainEnd(p) && p.health() > 0;
        if (act) {
            ItemSlot inv = (*b)[inventoryIndex];
            ItemSlot worn = p.equipment[equipmentIndex];
            bool bagSlot = equipmentIndex == kBagSlot1 || equipmentIndex == kBagSlot2;
            if (bagSlot && inv.amount <= 0) return;  // a bag is never taken off into nothing
            // An empty bag slot means taking the worn item off. That skips CanEquip, so it works
            // even with the hook unbound, while putting an item on then fails.
            bool swap = inv.amount <= 0;
            if (!swap) {
                const auto* def = dynamic_cast<const EquipmentItem*>(&inv.item.data());
                auto& canEquip = ItemServices::Current().CanEquip;
                swap = def && canEquip && canEquip(*def, p, inventoryIndex, equipmentIndex);
            }
            if (swap) {
                b->Set(inventoryIndex, worn);
                p.equipment.Set(equipmentIndex, inv);
            }
        }
        // Summed anew over all worn items instead of adjusted by the difference, so repeated swaps
        // cannot make it drift.
        float bonus = 0;
        for (const ItemSlot& s : p.equipment)
            if (s.amount > 0)
                if (const auto* def = dynamic_cast<const EquipmentItem*>(&s.item.data())) bonus += def->ExpBonus;
        PlayerCombat::Of(p).ExpItemBonus = bonus;
        p.SetAbility();
    });
}

void CmdUseInventoryItem(Player& p, int32_t index) {
    Guarded(p, [&] {
        if (!InItemState(p) || index < 0 || index >= MainEnd(p)) return;
        auto* b = Bag(p);
        // A copy, because Use may change or empty the slot and RpcUsedItem still needs the item
        // afterwards.
        const ItemSlot s = (*b)[index];
        if (s.amount <= 0) return;
        const auto* usable = dynamic_cast<const UsableItem*>(&s.item.data());
        if (!usable) return;
        // Pets leave here, so neither CanUse nor the waiting time below applies to them.
        if (dynamic_cast<const PetItem*>(usable)) {
            if (auto& summon = ItemServices::Current().UsePetItem) summon(p, index);
            return;
        }
        if (const auto* potion = dynamic_cast<const PotionItem*>(usable)) {
            // With 61 left such a potion is refused, with 60 it is let through.
            if (potion->usageKummandMinutes > 0 && p.kummandLeft > 60) return;
            // Only a potion that says so is kept back by a buff of its own type.
            if (!potion->CantUseIfBuffTypeActive.empty() && potion->UseBuff && !potion->Buff.empty()) {
                // If the named skill is not a BuffSkill, the cast gives null and no active buff
                // holds the potion back.
                const auto* def = dynamic_cast<const BuffSkill*>(&ScriptableSkill::Get(potion->Buff));
                if (def)
                    for (const Buff& held : p.buffs)
                        if (held.data().BuffType == def->BuffType) return;
            }
        }
        if (!usable->CanUse(p, index)) return;
        auto& state = PlayerInventoryState::Of(p);
        // The waiting time is shared by all usable items, not only potions. After a use at 100.0,
        // one at 101.0 is refused and one at 102.5 passes. Refused tries do not move the stamp, so
        // they do not lengthen the wait.
        if (std::fabs(state.LastPotionUsedTime - Time::time()) < 2.5f) return;
        state.LastPotionUsedTime = Time::time();
        usable->Use(p, index);
        RpcUsedItem(p, s.item);
    });
}

// No client sends this; a changed one could use it to take pieces from any slot, so it keeps
// the deletion rules.
void CmdAmountDusur(Player& p, int32_t slot) {
    Guarded(p, [&] { DeletePieces(p, slot, false); });
}

void RpcUsedItem(Player& p, const Item& item) {
    Guarded(p, [&] {
        // Until the player is fully set up, neither the item's effect nor the potion hook runs.
        if (!p.everyThingSetted) return;
        const auto* usable = dynamic_cast<const UsableItem*>(&item.data());
        if (!usable) return;
        usable->OnUsed(p);
        const std::string& n = item.name();
        if (n.find("potion") != std::string::npos) {
            auto& pot = ItemServices::Current().PotCal;
            // The hook gets 1 when the name also contains "mana", otherwise 0. The search is
            // case-sensitive, so a name with "Potion" does not count.
            if (pot) pot(n.find("mana") != std::string::npos ? 1 : 0);
        }
    });
}

void ControlItemDurations(Player& p) {
    Dates::Time now = Dates::Now();
    for (size_t i = 0; i < p.equipment.size(); ++i) {
        ItemSlot s = p.equipment[i];
        if (s.amount <= 0 || s.item.lastTime.empty()) continue;
        std::optional<Dates::Time> end = Dates::ParseLocal(s.item.lastTime);
        if (!end) continue;  // unreadable: left alone
        // The cast cuts off toward zero: with 59 seconds left the result is 0 and the item goes,
        // with 61 seconds it is 1 and stays. An item can thus vanish up to a minute early.
        if (std::chrono::duration_cast<std::chrono::minutes>(*end - now).count() <= 0) {
            s.amount = 0;
            p.equipment.Set(i, s);
        }
    }
}

void ArmItemDurations(Player& p) {
    // Items are looked at only when the repeat fires, so one can stay worn past its end until the
    // next round.
    p.Repeat(300.0f, 300.0f, [&p] { ControlItemDurations(p); }, "ControlItemDurations");
}

std::string CreateBankText(const std::vector<ItemSlot>& slots, const std::string& owner) {
    return ItemString::WriteKeeping(slots, owner, "bank");
}

// The text of the player's own bank is kept in BankString, while the clan bank's text below is
// only returned.
void CreateBankText(Player& p) { p.BankString = CreateBankText(p.bank, p.entityName()); }
std::string CreateClanBankText(const Player& p) { return ItemString::WriteKeeping(p.clanBank, p.entityName(), "clan bank"); }

}  // namespace Inventory
