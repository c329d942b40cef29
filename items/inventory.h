#pragma once
// The player's bag and worn items on the server: queries over the main page
// (slots 0..27), the move, split, merge, delete, use and equip commands, the
// worn-item expiry pass and the bank text writers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"

class Player;

// Per-player state of the inventory feature, kept on the player's object.
class PlayerInventoryState : public Component {
public:
    float LastPotionUsedTime = -1000.0f;  // game time of the last accepted item use

    static PlayerInventoryState& Of(Player& player);
};

namespace Inventory {

constexpr int32_t kMainPage = 28;      // slots 0..27
constexpr int32_t kSecondPageEnd = 40; // 28..39 need a bag in equipment slot 23
constexpr int32_t kBagSlot1 = 23;
constexpr int32_t kBagSlot2 = 24;

// --- queries over slots 0..27 ---
int32_t InventoryCount(const Player& p, const std::string& name);
int32_t InventorySearch(const Player& p, const std::string& name);
// Every slot holding that name, empty slots included; nullopt when none.
std::optional<std::vector<int32_t>> InventorySearchArray(const Player& p, const std::string& name);
std::optional<std::vector<int32_t>> InventorySearchArraySameArti(const Player& p, const std::string& name, int32_t arti);
// Takes `amount` items of that name; all or nothing.
bool InventoryDecrease(Player& p, const std::string& name, int32_t amount);
bool InventoryDecreaseWithArti(Player& p, const std::string& name, int32_t arti);
void AmountDusur(Player& p, int32_t slot);
int32_t GetEquipmentIndexByName(const Player& p, const std::string& name);
std::string equipmentToString(const Player& p);
std::string equipmentartiToString(const Player& p);

// --- command bodies (server) ---
void CmdSwapInventoryInventory(Player& p, int32_t fromIndex, int32_t toIndex);
void CmdInventorySplit(Player& p, int32_t fromIndex, int32_t toIndex);
void CmdInventorySplitWithCount(Player& p, int32_t fromIndex, int32_t Count);
void CmdInventoryMerge(Player& p, int32_t fromIndex, int32_t toIndex);
void CmdSwapInventoryTrash(Player& p, int32_t inventoryIndex);
void CmdSwapTrashInventory(Player& p, int32_t inventoryIndex);
void CmdInventoryDelete(Player& p, int32_t inventoryIndex);
void CmdSwapInventoryEquip(Player& p, int32_t inventoryIndex, int32_t equipmentIndex);
void CmdUseInventoryItem(Player& p, int32_t index);
void CmdAmountDusur(Player& p, int32_t slot);
// The same-process follow-up of an accepted use.
void RpcUsedItem(Player& p, const Item& item);

// Worn items whose expiry passed become empty (every 300 s on the server).
void ControlItemDurations(Player& p);
// Arms the 300 s expiry pass on the player's object.
void ArmItemDurations(Player& p);

// The item-string form of a bank.
// The bank text of the database (one writer for every bank, the layout's limits kept).
std::string CreateBankText(const std::vector<ItemSlot>& slots, const std::string& owner = "");
void CreateBankText(Player& p);  // into p.BankString
std::string CreateClanBankText(const Player& p);

}  // namespace Inventory
