#pragma once
// The one way an event pays a player: the item goes into the inventory when it fits, else it
// waits as a "GIFT" row for the player in the auction house (price 0, collected there). Every
// hand-out writes one server log line naming the event, the item and where it went.
#include <cstdint>
#include <string>

struct Item;
class Player;

namespace EventGifts {

enum class Where { Inventory, AuctionHouse, Lost };

// amount pieces of item to an online player. Lost only when the row cannot be written either
// (logged as an error); a fault of the inventory itself passes to the caller.
Where Give(Player& player, const Item& item, std::int32_t amount, const std::string& eventName);

// A "GIFT" row of the item code for a character by name and account (online or not).
void ListGiftRow(const std::string& itemCode, const std::string& ownerName, const std::string& ownerAccount,
                 const std::string& eventName);

}  // namespace EventGifts
