#pragma once
// The shared half of the bank moves and the paid-item grants: the state after a move and the one
// transaction that stores it (bag, gold, personal bank and log row, plus whatever the caller's
// other stored place writes in the same transaction).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/item.h"

class Player;
class OnlyOwnerSync;

namespace BankMove {

// The state after a move: the changed bag slots and the bank list, the gold and the balance.
struct After {
    std::vector<std::pair<int32_t, ItemSlot>> bagSlots;
    std::vector<ItemSlot> bank;
    int64_t gold = 0, bankMoney = 0;
    std::string logWay, logReceiver, logItemId, logItemName;
};

OnlyOwnerSync* Owner(Player& p);
bool InMainPage(Player& p, int32_t i);
bool Filled(const ItemSlot& s);
bool KeptOutOfBank(const ItemSlot& s);
void Popup(Player& p, const char* key);
bool NpcInReach(Player& p);
After Now(Player& p);
void SetLog(After& a, const char* way, const ItemSlot& target);
// The bag slots that adding `amount` of `item` to the main page changes (the rule of
// Entity.InventoryAdd); nullopt when it does not fit.
std::optional<std::vector<std::pair<int32_t, ItemSlot>>> SlotsAfterAdd(Player& p, const Item& item, int32_t amount);

// Thrown by `alsoStore` when the stored rows no longer match what the move was made from:
// the transaction is rolled back and the caller re-sends the stored state.
struct Stale {};

// Stores the new bag and bank with the log row in one transaction, running `alsoStore` inside
// it before the commit, then changes the player. A failed write (or a Stale) leaves the player
// and the stored rows as they were; returns false then. `stale` is set when Stale was thrown.
bool Commit(Player& p, const After& a, const std::function<void()>& alsoStore = {}, bool* stale = nullptr);

}  // namespace BankMove
