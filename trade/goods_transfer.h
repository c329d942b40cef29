#pragma once
// Items and gold that move between two characters: both new states are computed first, both rows
// and their audit lines are written in one transaction, and only after the commit do the live
// players change. A failed write changes nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/item.h"
#include "server/db/database_characters.h"

class Player;
class OnlyOwnerSync;

namespace GoodsTransfer {

constexpr int32_t kBagSlots = 28;

OnlyOwnerSync* Owner(const Player& p);
int64_t Gold(const Player& p);
// The bag slot at index 0..27, nullptr for any other index.
const ItemSlot* BagSlot(const Player& p, int32_t index);

// The save record of a live player (the network manager's; set by the registration).
std::function<CharacterRecord(const Player&)>& RecordOf();

// The new state of one side: its 28 bag slots and gold.
struct Side {
    Player* player = nullptr;
    std::vector<ItemSlot> bag;
    int64_t gold = 0;
};
// The side as it stands now.
Side Current(Player& p);

struct AuditRow {
    std::string giver, receiver, way, itemIds, itemNames;
    int64_t money = 0;
};

// Writes both sides and the rows in one transaction, then puts the new bags and gold on the
// players. False (logged, nothing changed) when the write failed.
bool Commit(const Side& a, const Side& b, int32_t channel, const std::vector<AuditRow>& rows);

// One side's new state and whatever else the grant writes (its claim row, audit rows) in one
// transaction, then the new bag and gold on the player. `inTransaction` throws to refuse: then
// nothing is written or changed and the fault text is returned. Empty on success.
std::string CommitOne(const Side& s, int32_t channel, const std::function<void()>& inTransaction);

// a + b when it fits in int64.
bool AddChecked(int64_t a, int64_t b, int64_t& out);

// The display name of an item for audit rows: the stat table's name of its ItemID, else the
// definition's asset name.
std::string DisplayName(const Item& item);

// Adds pieces to a bag copy the way Entity.InventoryAdd does to the live bag: in index order, onto
// stacks of the same name and binding and into free slots. False, unchanged, when they do not fit.
bool AddToBag(std::vector<ItemSlot>& bag, const Item& item, int32_t amount);

}  // namespace GoodsTransfer
