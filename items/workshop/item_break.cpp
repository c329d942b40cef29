/*
 * Turns one bag item into a randomly drawn reward. CmditemKirdir makes its checks first, then
 * draws, then tests for room, and touches the bag only after that, so an early return costs the
 * player nothing. Suits tells whether the item fits the kind, TableFor picks an index into the
 * drop manager's tables, and ChooseRow turns a random number into a row. The negative answers of
 * TableFor end differently: -1 stops silently, -2 shows a popup.
 */
#include "items/workshop/item_break.h"

#include "chat/chat.h"
#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/mob_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "items/workshop/workshop_common.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"

namespace ItemBreak {
namespace {

using namespace Workshop;

const DropChancesManager* Drops() {
    SceneObject* o = Scene::FindWithTag("DropChancesManager");
    return o ? o->GetComponent<DropChancesManager>() : nullptr;
}

// Kind 2 needs both an equipment definition and the "old_taki" name prefix. An unknown kind suits
// nothing.
bool Suits(const ScriptableItem& def, int32_t kind) {
    switch (kind) {
        case 0: return def.isCrackable;
        case 1: return AsEquipment(def) != nullptr;
        case 2: return AsEquipment(def) != nullptr && StartsWith(def.name, "old_taki");
        default: return false;
    }
}

}  // namespace

// The order of the tests matters for kind 1: a unique item whose name starts with "old_taki" draws
// from table 85, not 87. Kind 0 uses the first quality level itself as the table index, and an
// empty list gives -1. For kind 2 a name outside the four prefixes falls through to -1.
int32_t TableFor(const ScriptableItem& def, int32_t kind) {
    if (kind == 0) return def.itemQualityLevels.empty() ? -1 : def.itemQualityLevels.front();
    if (kind == 1) {
        if (def.isUnique) return 85;
        if (StartsWith(def.name, "old_taki")) return 87;
        if (def.ItemClass == 0) return 84;
        return -2;
    }
    if (kind == 2) {
        if (StartsWith(def.name, "old_taki_yuzuk")) return 88;
        if (StartsWith(def.name, "old_taki_kupe")) return 89;
        if (StartsWith(def.name, "old_taki_belt")) return 90;
        if (StartsWith(def.name, "old_taki_kolye")) return 91;
    }
    return -1;
}

const ItemDropChance* ChooseRow(const ItemTypes& table, float r) {
    // Stored order decides, so a row can only win if the rows with an item before it have a
    // smaller probability than r. With rows 0.1, 0.5 and 1.0, a roll of 0.4 skips the first and
    // takes the second. Rows without an item are passed over.
    for (const ItemDropChance& row : table.dropChances)
        if (row.item && row.probability >= r) return &row;
    return nullptr;
}

std::string SpecialResult(const std::string& chosen, float r2) {
    // A roll of 0.8 gives the first special item, 0.5 the second, and 0.2 keeps the item already
    // drawn; exactly 0.66 still belongs to the middle band.
    if (r2 > 0.66f) return "gorev_hancer";
    if (r2 > 0.33f) return "gorev_zehirliOk";
    return chosen;
}

void TargetKirildiItem(Player& p, const std::string& itemName) {
    CallTrace::Record(p.entityName(), [&] { return "TargetKirildiItem(" + itemName + ")"; });
    PlayerCalls::Send(p, PlayerComp::Player, "TargetKirildiItem", itemName);
}

void CmditemKirdir(Player& p, int32_t slot, int32_t type) {
    if (p.scripts && p.scripts->CantCrackItems) {
        Popup(p, "relog_for_this_action");
        return;
    }
    const StateEnum st = p.state();
    if (st == StateEnum::PAZAR || st == StateEnum::TRADING || st == StateEnum::MINING) return;
    if (type < 0 || type > 2) return;
    if (!NpcNear(p, type == 0 ? "CrackItem" : "Recycler")) return;
    const ItemSlot* chosen = SlotAt(p, slot);
    if (!chosen || chosen->amount <= 0) return;
    const Item broken = chosen->item;
    const ScriptableItem& def = broken.data();
    if (!Suits(def, type)) return;
    std::vector<int32_t> extraCopies;
    if (type == 2) {
        // Locked copies are neither counted nor used up.
        std::vector<int32_t> copies = UnlockedCopies(p, def.name, std::nullopt);
        // The count includes the chosen slot itself, so it must be unlocked too; a locked one is
        // refused even when three other copies exist.
        if (copies.size() < 3 || broken.cantTradable == 2) {
            Popup(p, "dont_have_enought_cursed_jew");
            return;
        }
        if (Gold(p) < kCurseFee) {
            Popup(p, "dont_have_enought_dinar");
            return;
        }
        if (p.InventoryCountWithName("gorev_toz_mavi") < 3 || p.InventoryCountWithName("gorev_toz_siyah") < 10) {
            Popup(p, "dont_have_enought_stuff");
            return;
        }
        // Picks the two further copies besides the chosen slot, lowest slots first. Together with
        // the chosen item that makes three: copies in slots 2, 5, 8 and 9 with slot 5 chosen give
        // 2 and 8.
        for (int32_t c : copies)
            if (c != slot && extraCopies.size() < 2) extraCopies.push_back(c);
    } else if (type == 1 && broken.cantTradable != 0) {
        Popup(p, "non_tradable_items_can_not_recycle");
        return;
    }
    const float r = Random::value();
    const int32_t index = TableFor(def, type);
    if (index == -2) {
        Popup(p, "can_not");
        return;
    }
    const DropChancesManager* drops = Drops();
    // Without a manager or a matching table the command ends here, before anything is taken.
    if (index < 0 || !drops || index >= static_cast<int32_t>(drops->types.size())) return;
    const ItemDropChance* row = ChooseRow(drops->types[static_cast<size_t>(index)], r);
    if (!row) return;
    // For recycling, the row's arti is the number of pieces, at least 1; other kinds give one
    // piece.
    const int32_t pieces = type == 1 ? std::max(1, row->arti) : 1;
    std::string result = row->item->name;
    // The second roll is drawn only for this item and may replace the name before the reward is
    // built.
    if (def.ItemID == "I00000177") result = SpecialResult(result, Random::value());
    Item made(ScriptableItem::GetItem(result));
    made.IdentifyID = Utils::RandomIdenfier(7);
    // Room is tested while the source item is still in the bag, so a slot that the break would
    // empty does not count yet.
    if (!p.InventoryCanAdd(made, pieces)) {
        Popup(p, "inventory_full");
        return;
    }
    Inventory::AmountDusur(p, slot);
    p.InventoryAdd(made, pieces);
    if (made.data().isUnique)
        if (Chat* c = Chat::Of(p)) c->NoticeUniqueItemEarn(p.entityName(), result);
    // Gold, the two extra copies and the dusts are taken only now, in the amounts checked above.
    if (type == 2) {
        SetGold(p, Gold(p) - kCurseFee);
        for (int32_t c : extraCopies) Inventory::AmountDusur(p, c);
        Inventory::InventoryDecrease(p, "gorev_toz_mavi", 3);
        Inventory::InventoryDecrease(p, "gorev_toz_siyah", 10);
    }
    TargetKirildiItem(p, result);
}

}  // namespace ItemBreak
