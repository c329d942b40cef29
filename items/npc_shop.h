#pragma once
// Buying from and selling to a shop NPC: the server commands, priced by the item table when it
// has a row for the item, else by the definition; sales pay the king's tax.
#include <cstdint>
#include <functional>
#include <vector>

class Npc;
class Player;
class ScriptableItem;
class ItemManager;

struct NpcShopHooks {
    // The NPC's sale list; unset or nullptr: it sells nothing. The world feature binds it.
    std::function<const std::vector<const ScriptableItem*>*(Npc&)> SaleItems;
    static NpcShopHooks& Current();
};

namespace NpcShop {

constexpr int32_t kSellPlaces = 16;

// The targeted NPC when the player stands idle within reach of it and it lives, else nullptr.
Npc* ShopNpcInReach(Player& p);
// Table price of the item's ItemID, -1 without a row or without an item table.
int32_t TablePrice(const ItemManager* manager, const ScriptableItem& def);
const ItemManager* SceneItemManager();
// What a slot of n pieces sells for before tax; the selling panel shows it for one piece.
int64_t SellValue(const ItemManager* manager, const ScriptableItem& def, int32_t n);

void CmdNpcBuyItem(Player& p, int32_t index, int32_t amount);
void CmdNpcSellItem(Player& p, std::vector<int32_t> indexses);

}  // namespace NpcShop
