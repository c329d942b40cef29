/*
 * Carries out a player's buying from and selling to an NPC on the server. Both commands require
 * ShopNpcInReach and take prices from the scene's ItemManager, falling back to the item definition
 * when TablePrice gives -1. Buying checks everything before any gold moves; selling works slot by
 * slot, pays the tax and writes one log entry for the whole sale. The sale list comes from the
 * SaleItems hook, so a client sends only positions and amounts, not prices.
 */
#include "items/npc_shop.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "entities/npc.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "foundation/item_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "platform/engine/fault.h"
#include "platform/engine/scene.h"

NpcShopHooks& NpcShopHooks::Current() {
    static NpcShopHooks h;
    return h;
}

namespace NpcShop {
namespace {

// Stops at the largest value on overflow. A wrapped product could come out small or negative and
// make a huge order look cheap.
int64_t Mul(int64_t a, int64_t b) {
    int64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<int64_t>::max() : out;
}

}  // namespace

// Accepts only an idle player whose target is a living NPC in range; a missing target or one of
// another type fails the cast and gives nullptr.
Npc* ShopNpcInReach(Player& p) {
    if (p.state() != StateEnum::IDLE) return nullptr;
    auto* npc = dynamic_cast<Npc*>(p.target());
    if (!npc || npc->health() <= 0) return nullptr;
    if (ClosestDistance(p, *npc) > p.interactionRange) return nullptr;
    return npc;
}

const ItemManager* SceneItemManager() {
    SceneObject* o = Scene::FindWithTag("ItemManager");
    return o ? o->GetComponent<ItemManager>() : nullptr;
}

int32_t TablePrice(const ItemManager* manager, const ScriptableItem& def) {
    return manager ? manager->GetItemPrice(def.ItemID) : -1;
}

// A table price is divided by 6 per piece and rounded down before multiplying: at 100, three
// pieces give 3 * 16 = 48, not 50, and a price below 6 gives 0. Without a table price the
// definition's sellPrice is used whole.
int64_t SellValue(const ItemManager* manager, const ScriptableItem& def, int32_t n) {
    const int32_t price = TablePrice(manager, def);
    if (price == -1) return Mul(def.sellPrice, n);
    return Mul(n, price / 6);
}

void CmdNpcBuyItem(Player& p, int32_t index, int32_t amount) {
    if (amount < 1) return;
    Npc* npc = ShopNpcInReach(p);
    if (!npc) return;
    auto& hook = NpcShopHooks::Current().SaleItems;
    const std::vector<const ScriptableItem*>* sale = hook ? hook(*npc) : nullptr;
    // The index is a client's value, so it is checked against the list before use. A null entry in
    // the list counts as not for sale.
    if (!sale || index < 0 || index >= static_cast<int32_t>(sale->size()) || !(*sale)[static_cast<size_t>(index)])
        return;
    const ScriptableItem& def = *(*sale)[static_cast<size_t>(index)];
    Item item(def);
    // One purchase cannot exceed a full stack of the item.
    if (amount > item.maxStack()) return;
    const int32_t tablePrice = TablePrice(SceneItemManager(), def);
    // 64-bit all through: a table price times the amount can pass the 32-bit range.
    const int64_t price = tablePrice == -1 ? Mul(def.buyPrice, amount) : Mul(tablePrice, amount);
    OnlyOwnerSync* o = p.onlyOwnerSync;
    // All refusals come before the gold is taken, including whether the bag has room, so a player
    // does not pay for something he cannot hold.
    if (!o || price < 0 || o->gold.Get() < price || !p.InventoryCanAdd(item, amount)) return;
    o->gold = o->gold.Get() - price;
    // Stackable items share the id "q"; an item that does not stack gets a random one of its own.
    item.IdentifyID = item.maxStack() >= 2 ? "q" : Utils::RandomIdenfier(7);
    p.InventoryAdd(item, amount);
}

void CmdNpcSellItem(Player& p, std::vector<int32_t> indexses) {
    OnlyOwnerSync* o = p.onlyOwnerSync;
    if (!o) return;
    const ItemManager* manager = SceneItemManager();
    std::string ids, names;
    int64_t total = 0;
    bool sold = false;
    for (int32_t entry : indexses) {
        // The selling panel sends all its places, and -1 marks an empty one.
        if (entry == -1) continue;
        try {
            // The index is checked before the slot is read.
            if (entry < 0 || entry >= Entity::kMainInventorySlots) continue;
            // Read afresh for each entry, so an index sent twice finds the slot as the first sale
            // left it and is skipped once nothing remains.
            ItemSlot slot = o->inventory[static_cast<size_t>(entry)];
            const int32_t n = slot.amount;
            if (n <= 0) continue;
            // Tested again for each slot, so selling stops paying as soon as the player is no
            // longer idle or near a living NPC.
            if (!ShopNpcInReach(p)) continue;
            if (!slot.item.sellable() || slot.item.cantTradable == 2) continue;
            const int64_t value = SellValue(manager, slot.item.data(), n);
            // Only a cantTradable of 0 earns gold. The value 2 was refused above; other values let
            // the item go for nothing, with no tax.
            const int64_t base = slot.item.cantTradable == 0 ? value : 0;
            const int32_t nation = p.nation.Get();
            const float rate = ItemServices::Settings().KingTax(nation);
            // Integer division drops the part below 100: a base of 1050 at a rate of 5 is taxed 10
            // * 5 = 50 and leaves 1000.
            const int64_t tax = static_cast<int64_t>(std::trunc(rate * static_cast<float>(base / 100)));
            const int64_t gain = base - tax;
            ItemServices::Settings().AddTax(tax, nation);
            int64_t gold = 0;
            // Gold that would pass the 64-bit limit is held at the maximum.
            if (__builtin_add_overflow(o->gold.Get(), gain, &gold)) gold = std::numeric_limits<int64_t>::max();
            o->gold = gold;
            slot.DecreaseAmount(n);
            o->inventory.Set(static_cast<size_t>(entry), slot);
            sold = true;
            ids += "," + slot.item.IdentifyID;
            // Each entry starts with a comma, the first one too: a single Sword with arti 3 is
            // logged as ",Sword(+3)-1pcs".
            names += "," + slot.item.name() + "(+" + std::to_string(slot.item.arti) + ")-" + std::to_string(n) + "pcs";
            ChatLog(p, 0, std::to_string(gain));
            total += gain;
        } catch (...) {
            // What was sold up to here stays sold and is still logged below.
            Fault::Report(p.entityName(), NetSide::sceneName, std::current_exception());
            break;
        }
    }
    // Nothing is logged when no slot was sold. The total is what the player was paid, after tax.
    if (sold) p.InsertLog(p.entityName(), p.entityName(), "NPCSELL", ids, names, total);
}

}  // namespace NpcShop
