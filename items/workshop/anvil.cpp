/*
 * Runs the server side of the magic anvil: raising an item's level, putting on or clearing a stat
 * bonus, and turning three copies of a piece into one through a curse removal. Each command takes
 * a slot number from the client, refuses unless the player is free and near the anvil, and checks
 * the materials before it takes them. Level upgrades get their odds from Chance, using the tables
 * held in WorkshopState. Results go back through TargetUpgradeSonuc, while the effect and the chat
 * notice belong to level upgrades alone.
 */
#include "items/workshop/anvil.h"

#include "chat/chat.h"
#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/item_manager.h"
#include "foundation/scriptable_item.h"
#include "items/inventory.h"
#include "items/item_services.h"
#include "items/workshop/workshop_common.h"
#include "net/network_identity.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "world/npcs/npc_behaviour.h"

namespace Anvil {
namespace {

using namespace Workshop;

// Indexed by busType, so the order must match the divisors in Chance: entry 0 leaves the odds
// alone, later ones may cut them.
const char* kScrolls[] = {"scroll_bus", "scroll_bus_middle", "scroll_bus_low"};

// Keeps items from changing under an open stall or a running trade.
bool Busy(const Player& p) { return p.state() == StateEnum::PAZAR || p.state() == StateEnum::TRADING; }

// The result is both the value stored in the item's bonus field and a validity test: 0 means the
// name is no stat scroll, and CmdBonusBas relies on that.
int32_t StatBonusOf(const std::string& scroll) {
    if (scroll == "scroll_stat_str") return 1;
    if (scroll == "scroll_stat_dex") return 2;
    if (scroll == "scroll_stat_hp") return 3;
    if (scroll == "scroll_stat_int") return 4;
    if (scroll == "scroll_stat_mp") return 5;
    return 0;
}

// "Anvil" rows go through the swapped form of the audit row: the item name in the id column.
void AnvilLog(Player& p, const char* kind, const std::string& itemName, const std::string& itemId, int32_t level) {
    p.InsertLog(p.entityName(), "Anvil", kind, itemName, itemId, level);
}

// Sends the effect to each observer with a live connection; a null anvil shows nothing.
void ShowEffect(NpcBehaviour* anvil, bool success) {
    if (!anvil) return;
    const char* effect = success ? "MagicAnvilSuccess" : "MagicAnvilFailed";
    NetworkIdentity* id = anvil->GetComponent<NetworkIdentity>();
    if (!id || !id->isServer()) {
        anvil->TargetCastEndEffect(nullptr, effect);  // not spawned: the trace alone
        return;
    }
    for (const auto& [cid, conn] : id->observers())
        if (conn) anvil->TargetCastEndEffect(conn, effect);
}

void Announce(Player& p, const std::string& itemName, bool success, int32_t level) {
    if (Chat* c = Chat::Of(p)) c->NoticeUpgrade(p.entityName(), itemName, success, level);
}

}  // namespace

// Works in thousandths and returns -1 when arti lies outside the table. Integer steps truncate, so
// their order matters: a table value of 333 with trina gains 66 to make 399, and class 0 with
// busType 2 then leaves 99.
int32_t Chance(const std::vector<int32_t>& table, int32_t arti, bool jewellery, bool trina, int32_t busType,
               int32_t itemClass) {
    if (arti < 0 || arti >= static_cast<int32_t>(table.size())) return -1;
    int32_t chance = table[static_cast<size_t>(arti)];
    const bool withTrina = trina && !jewellery;
    if (withTrina) chance += static_cast<int32_t>(static_cast<double>(chance) * 0.2);
    if (itemClass == 0) {
        if (busType == 1) chance /= 3;
        if (busType == 2) chance /= 4;
    } else if (itemClass == 1 && busType == 2) {
        chance /= 3;
    }
    // Comes last so that it overrides the scroll divisors: with trina, steps to levels 1 to 4 get
    // the full 1000, while arti 4 (level 5) keeps the computed value.
    if (withTrina && arti + 1 <= 4) chance = 1000;
    return chance;
}

// The flag alone does not tell success: the commands here send refusals as true with 999, so a
// reader has to look at kaca as well.
void TargetUpgradeSonuc(Player& p, bool gecti, int32_t kaca) {
    CallTrace::Record(p.entityName(), [&] {
        return "TargetUpgradeSonuc(" + std::string(gecti ? "true" : "false") + ", " + std::to_string(kaca) + ")";
    });
    PlayerCalls::Send(p, PlayerComp::Player, "TargetUpgradeSonuc", gecti, kaca);
}

// Every check that can refuse stands before the first item is taken. After the roll the scroll is
// gone whatever the outcome, and a failure also destroys the piece.
void CmdArtiBas(Player& p, int32_t slot, bool trina, int32_t busType) {
    if (p.scripts && p.scripts->CantUpgrade) {
        Popup(p, "relog_for_this_action");
        return;
    }
    const ItemSlot* named = SlotAt(p, slot);
    if (!named || named->amount <= 0 || Busy(p)) return;
    NpcBehaviour* anvil = NpcNear(p, "MagicAnvil");
    if (!anvil) return;
    if (named->item.cantTradable == 2 || !named->item.lastTime.empty()) {
        Popup(p, "cannot_upgrade_this_item");
        TargetUpgradeSonuc(p, true, 999);
        return;
    }
    const ScriptableItem& def = named->item.data();
    if (!def.IsUpgradable) return;
    const std::string itemName = named->item.name();
    const bool jewellery = Contains(itemName, "taki_");
    // Must precede the kScrolls lookup, since busType comes from the client and would otherwise
    // index past the array.
    if (busType < 0 || busType > 2) return;
    const std::string scroll = kScrolls[busType];
    if (Inventory::InventorySearch(p, scroll) < 0) return;

    int32_t target = slot;
    std::vector<int32_t> copies;
    // For jewellery the named slot only supplies the name and arti to match. The first unlocked
    // copy is the one upgraded, and the next two are used up even on success.
    if (jewellery) {
        if (Inventory::InventorySearch(p, "scroll_jus") < 0) return;
        if (named->item.arti >= 3) return;
        copies = UnlockedCopies(p, itemName, named->item.arti);
        if (copies.size() < 3) {
            Popup(p, "must_have_same_3_accesorry");
            return;
        }
        target = copies[0];
    }
    // Copied by value because the burn log still needs IdentifyID after the slot has been emptied.
    const Item item = SlotAt(p, target)->item;
    const int32_t level = item.arti + 1;
    // With a MaxItemUpgradeLevel of 10, the highest level reachable here is 9.
    if (level > ItemServices::Settings().MaxItemUpgradeLevel - 1) return;

    WorkshopState& st = WorkshopState::Of(p);
    st.FillDefaultChances();
    const std::vector<int32_t>& table = jewellery ? st.normalOransTaki : st.normalOrans;
    const bool useTrina = trina && !jewellery;
    const int32_t chance = Chance(table, item.arti, jewellery, useTrina, busType, def.ItemClass);
    if (chance < 0) return;
    // Jewellery ignores the trina flag, so none is taken for it. A failed decrease ends the
    // command with nothing else spent.
    if (useTrina) {
        if (!Inventory::InventoryDecrease(p, "kc_trina", 1)) return;
        AnvilLog(p, "trina", ".", ".", level);
    }
    const int32_t roll = Random::Range(0, 1000);
    Inventory::InventoryDecrease(p, scroll, 1);
    if (jewellery) Inventory::InventoryDecrease(p, "scroll_jus", 1);
    const bool success = roll <= chance;
    if (level >= 7) Announce(p, def.name, success, level);
    if (jewellery) {
        EmptySlot(p, copies[1]);
        EmptySlot(p, copies[2]);
    }
    if (success) {
        ItemSlot s = *SlotAt(p, target);
        s.item.arti = level;
        SetSlot(p, target, s);
    } else {
        EmptySlot(p, target);
        // The piece is already gone here, so a throwing log is reported and swallowed; otherwise
        // the player would get neither effect nor result.
        try {
            AnvilLog(p, "yakti", itemName, item.IdentifyID, level);
        } catch (...) {
            Fault::Report(p.entityName(), NetSide::sceneName, std::current_exception());
        }
    }
    ShowEffect(anvil, success);
    TargetUpgradeSonuc(p, success, level);
}

void CmdBonusBas(Player& p, int32_t slot, std::string bonusType) {
    const ItemSlot* named = SlotAt(p, slot);
    if (!named) return;
    // Refused before the scroll search: a stall or trade, an empty or locked slot.
    if (Busy(p) || named->amount <= 0 || named->item.cantTradable == 2) {
        TargetUpgradeSonuc(p, true, 999);
        return;
    }
    if (!NpcNear(p, "MagicAnvil")) return;
    // Only a stat scroll is used up here, never another item the client names.
    const bool statScroll = StatBonusOf(bonusType) != 0 || bonusType == "scroll_stat_clear";
    const int32_t scrollSlot = statScroll ? Inventory::InventorySearch(p, bonusType) : -1;
    if (scrollSlot < 0) {
        TargetUpgradeSonuc(p, true, 999);
        return;
    }
    ItemSlot s = *named;
    const ItemManager* tables = Tables();
    // The item's table must give a bonus amount of at least 1 at arti + 1; missing tables refuse
    // too, before the scroll is taken.
    const bool qualifies = IsEquipment(s.item) && tables &&
                           tables->GetItemBonusAmount(s.item.data().ItemID, s.item.arti + 1) >= 1;
    if (!qualifies) {
        TargetUpgradeSonuc(p, true, 999);
        return;
    }
    // A scroll that changes nothing (a second bonus, nothing to clear) is taken all the same.
    int32_t bonus = s.item.bonus;
    // A bonus of 0 with scroll_stat_hp becomes 3; a bonus of 3 stays 3 under scroll_stat_dex and
    // returns to 0 only with scroll_stat_clear.
    if (s.item.bonus == 0) bonus = StatBonusOf(bonusType);
    else if (bonusType == "scroll_stat_clear") bonus = 0;
    s.item.bonus = static_cast<uint8_t>(bonus);
    Inventory::AmountDusur(p, scrollSlot);
    SetSlot(p, slot, s);
    TargetUpgradeSonuc(p, true, s.item.arti + 1);
}

// The copies, the fee and the scroll are all spent before the roll, so a failed attempt loses them
// too.
void CmdCursedToNormalTaki(Player& p, int32_t slot) {
    const ItemSlot* named = SlotAt(p, slot);
    if (!named || named->amount <= 0 || Busy(p)) return;
    if (!NpcNear(p, "MagicAnvil")) return;
    if (Gold(p) < kCurseFee) {
        Popup(p, "must_have_30m_for_remove_curse");
        TargetUpgradeSonuc(p, true, 999);
        return;
    }
    if (Inventory::InventorySearch(p, "scroll_cursedRemoval") < 0) {
        TargetUpgradeSonuc(p, true, 999);
        return;
    }
    // Locked copies are never used up.
    const std::vector<int32_t> copies = UnlockedCopies(p, named->item.name(), named->item.arti);
    if (copies.size() < 3) {
        Popup(p, "must_have_same_3_accesorry");
        TargetUpgradeSonuc(p, true, 999);
        return;
    }
    // Taken as a copy before the slots are emptied, because the reward's name is derived from it
    // afterwards.
    const std::string name = SlotAt(p, copies[0])->item.name();
    for (size_t i = 0; i < 3; ++i) EmptySlot(p, copies[i]);
    SetGold(p, Gold(p) - kCurseFee);
    Inventory::InventoryDecrease(p, "scroll_cursedRemoval", 1);
    // Rolls 0 to 299 succeed and give one piece under the name WithoutOld returns.
    if (Random::Range(0, 1000) < 300) {
        if (p.scripts) p.scripts->GiveItemWithName(WithoutOld(name), 1, 0);
        TargetUpgradeSonuc(p, true, 0);
    } else {
        TargetUpgradeSonuc(p, false, 0);
    }
}

}  // namespace Anvil
