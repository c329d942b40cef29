/*
 * Binds item features into the remote call table. Command names on the Player component are tied
 * to their bodies in Inventory, Loot and NpcShop, and one client call is tied to its Loot body.
 * The bank, premium, drag routing, loot chest and panel features then add their own entries
 * through their Register functions.
 */
#include "items/item_calls.h"

#include <stdexcept>
#include <string>
#include <tuple>

#include "entities/player.h"
#include "items/bank.h"
#include "items/drag_routing.h"
#include "items/inventory.h"
#include "items/loot.h"
#include "items/loot_chest.h"
#include "items/npc_shop.h"
#include "items/premium.h"
#include "items/premium_panels.h"
#include "entities/player_calls.h"
#include "net/network_behaviour.h"
#include "net/remote_calls.h"

namespace {
// Supplies the Player component for the bindings below; a command of another component has to go
// through PlayerCalls::Command itself.
void Command(const char* name, auto body) { PlayerCalls::Command(PlayerComp::Player, name, body); }
}  // namespace

void RegisterItemCalls(std::function<CharacterRecord(const Player&)> recordOf) {
    // An empty function leaves the hook as it is, so a call without an argument does not clear a
    // source set earlier.
    if (recordOf) BankHooks::Current().RecordOf = std::move(recordOf);
    using namespace Inventory;
    Command("CmdSwapInventoryInventory", &CmdSwapInventoryInventory);
    Command("CmdInventorySplit", &CmdInventorySplit);
    Command("CmdInventorySplitWithCount", &CmdInventorySplitWithCount);
    Command("CmdInventoryMerge", &CmdInventoryMerge);
    Command("CmdSwapInventoryTrash", &CmdSwapInventoryTrash);
    Command("CmdSwapTrashInventory", &CmdSwapTrashInventory);
    Command("CmdInventoryDelete", &CmdInventoryDelete);
    Command("CmdSwapInventoryEquip", &CmdSwapInventoryEquip);
    Command("CmdUseInventoryItem", &CmdUseInventoryItem);
    Command("CmdAmountDusur", &CmdAmountDusur);
    Command("CollectAllInLoot", &Loot::CollectAllInLoot);
    Command("CmdTakeLootGold", &Loot::CmdTakeLootGold);
    Command("CmdTakeLootItem", &Loot::CmdTakeLootItem);
    Command("CmdNpcBuyItem", &NpcShop::CmdNpcBuyItem);
    Command("CmdNpcSellItem", &NpcShop::CmdNpcSellItem);
    PlayerCalls::Client(PlayerComp::Player, "TargetRpcOnMonsterDead", &Loot::TargetRpcOnMonsterDeadClient);
    Loot::RegisterLootView();
    Bank::Register();
    Premium::Register();
    DragRouting::Register();
    LootChest::Register();
    PremiumPanels::Register();
}
