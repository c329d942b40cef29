/*
 * Delivers event gifts by trying the inventory first and writing an auction house row when that
 * does not accept the item. Give reports which of the two happened, and ListGiftRow can also be
 * called alone for an owner known just by name and account.
 */
#include "events/event_gifts.h"

#include <exception>

#include "entities/player.h"
#include "foundation/item.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "platform/engine/log.h"
#include "server/db/database.h"

namespace EventGifts {

void ListGiftRow(const std::string& itemCode, const std::string& ownerName, const std::string& ownerAccount,
                 const std::string& eventName) {
    Database::ListAnItemOnTradingShackWithName(itemCode, "GIFT", 0, 0, ownerName, ownerAccount, ownerName);
    // Logged after the database call, so a throwing call leaves no line claiming delivery.
    Log::Info(eventName + " gift " + itemCode + " to " + ownerName + ": auction house");
}

Where Give(Player& player, const Item& item, std::int32_t amount, const std::string& eventName) {
    // Zero or negative amounts end here with no log line.
    if (amount < 1) return Where::Lost;
    const std::string name = player.entityName();
    if (player.InventoryCanAdd(item, amount) && player.InventoryAdd(item, amount)) {
        Log::Info(eventName + " gift " + item.name() + " x" + std::to_string(amount) + " to " + name + ": inventory");
        return Where::Inventory;
    }
    // Only the fallback is guarded: an exception here becomes Lost, while one from the inventory
    // calls above leaves Give.
    try {
        // A copy, because item is const and the identifier may have to be replaced.
        Item stored = item;
        // A stored piece of equipment carries an identifier; a gift made without one gets it here.
        if (stored.data().IsUpgradable && stored.IdentifyID.size() != 7) stored.IdentifyID = Utils::RandomIdenfier(7);
        ListGiftRow(Utils::GetItemCodeFromItem(ItemSlot(stored, amount)), name, player.account, eventName);
        return Where::AuctionHouse;
    } catch (const std::exception& e) {
        Log::Error(eventName + " gift " + item.name() + " x" + std::to_string(amount) + " to " + name +
                   " lost: " + e.what());
        return Where::Lost;
    }
}

}  // namespace EventGifts
