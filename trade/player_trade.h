#pragma once
// Player-to-player trade: a handshake on the player's synchronized request, status and gold
// fields, up to six offered bag slots per side, and an exchange inside the command of whoever
// accepts second. Everything that decides runs on the map server.
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"

class Entity;
class Player;
class NetworkConnectionToClient;

// The trade fields of a player that are not synchronized; on the player's object.
class PlayerTrade : public Component {
public:
    static constexpr int32_t kOfferSlots = 6;
    static constexpr int32_t kMinLevel = 35;

    static PlayerTrade& Of(Player& p);

    // Per offer slot the bag index offered there, -1 = empty (server and client copies).
    std::array<int32_t, kOfferSlots> tradeOfferItems{-1, -1, -1, -1, -1, -1};
    // Server: the bag slot as it was when offered; the exchange moves only exactly that.
    std::array<ItemSlot, kOfferSlots> offeredCopies{};
    // Client: per offer slot a copy of the offered slot, for display.
    std::vector<ItemSlot> TradeOfferedItemsList;
};

namespace Trade {

bool CanStartTrade(const Player& p);
bool CanStartTradeWith(const Player& p, const Entity* e);
Player* FindPlayerFromTradeInvitation(const Player& p);
bool EventTradeStarted(const Player& p);
bool EventTradeDone(const Player& p);
int32_t TradeOfferItemSlotAmount(Player& p);
int32_t InventorySlotsNeededForTrade(Player& p);
bool IsTradeOfferStillValid(Player& p);
void TradeCleanup(Player& p);

// Command bodies.
void CmdTradeRequestSend(Player& p);
void CmdTradeRequestAccept(Player& p);
void CmdTradeRequestDecline(Player& p);
void CmdTradeCancel(Player& p);
void CmdTradeOfferLock(Player& p);
void CmdTradeOfferGold(Player& p, int64_t amount);
void CmdTradeOfferItem(Player& p, int32_t inventoryIndex, int32_t offerIndex);
void CmdTradeOfferItemClear(Player& p, int32_t offerIndex);
void CmdTradeOfferAccept(Player& p);

// Client bodies and hooks.
void TargetSyncTradingSlot(Player& on, ItemSlot item, int32_t tradeIndex, int32_t inventoryIndex);
void RpcTradeCleanUp(Player& on);
void OnDragAndDrop_InventorySlot_TradingSlot(Player& local, const std::vector<int32_t>& slotIndices);
void OnDragAndClear_TradingSlot(Player& local, int32_t slotIndex);

// Binds the commands, the calls and the state machine's trade hooks.
void Register();

}  // namespace Trade
