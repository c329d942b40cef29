#include "items/item_calls.h"

#include <stdexcept>
#include <string>
#include <tuple>

#include "entities/player.h"
#include "items/inventory.h"
#include "items/loot.h"
#include "net/fixed_call_ids.h"
#include "net/network_behaviour.h"
#include "net/remote_calls.h"

namespace {

uint16_t IdOf(const char* name) {
    const FixedCallId* f = FindFixedCallId("Player", name);
    if (!f) throw std::logic_error(std::string("no call id for Player.") + name);
    return f->id;
}

// A Player call whose body is a free function of this folder.
template <class... Args>
void Bind(RemoteCallKind kind, const char* name, void (*body)(Player&, Args...)) {
    RemoteCallEntry e;
    e.id = IdOf(name);
    e.name = name;
    e.componentType = "Player";
    e.kind = kind;
    e.requiresOwner = kind == RemoteCallKind::Command;
    e.matches = [](NetworkBehaviour& b) { return dynamic_cast<Player*>(&b) != nullptr; };
    e.invoke = [body](NetworkBehaviour& b, NetworkReader& r, NetworkConnection*) {
        // Braced initialisation reads the arguments left to right.
        std::tuple<std::decay_t<Args>...> args{WireType<std::decay_t<Args>>::Read(r)...};
        std::apply([&](auto&... a) { body(static_cast<Player&>(b), a...); }, args);
    };
    RemoteCalls::Register(std::move(e));
}

void Command(const char* name, auto body) { Bind(RemoteCallKind::Command, name, body); }

}  // namespace

void RegisterItemCalls() {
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
    Bind(RemoteCallKind::TargetRpc, "TargetRpcOnMonsterDead", &Loot::TargetRpcOnMonsterDeadClient);
}
