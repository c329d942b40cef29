/*
 * Runs a trade between two players on the server, from the invitation to the exchange of goods,
 * and keeps the clients' view of the offers. Two players are partners while each one's
 * tradeRequestFrom holds the other's name; the player state hooks read this to enter and leave
 * TRADING. Inside a trade both sides offer while both are Free, then lock, then accept, and the
 * second accept runs Exchange. Exchange works on copies and commits both sides together, so a
 * refused trade changes nothing. Clearing the names ends the trade, and TradeCleanup resets each
 * side.
 */
#include "trade/player_trade.h"

#include <algorithm>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/player_states.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "trade/goods_transfer.h"
#include "trade/trade_notices.h"

namespace {

using GoodsTransfer::kBagSlots;

// Guards the functions that need server state. Off the server it logs a warning, and the callers
// then return null, 0 or false.
bool OnServer(const char* operation) {
    if (NetSide::serverActive) return true;
    Log::Warning(std::string("[Server] function '") + operation + "' called when server was not active");
    return false;
}

bool TradeActive() { return ItemServices::Settings().TradeActive != 0; }

using GoodsTransfer::BagSlot;
using GoodsTransfer::Gold;
// Both marks have to allow it: the item's tradable flag and its own cantTradable value of 0.
bool Tradable(const Item& item) { return item.tradable() && item.cantTradable == 0; }

// The partner of a running trade: the target, when it is a player.
Player* TargetPlayer(const Player& p) { return dynamic_cast<Player*>(p.target()); }

// Tells the player when their own level is the reason. Refusals for distance, state or the other
// player's level stay silent.
void RefuseForLevel(Player& p) {
    if (p.level.Get() <= PlayerTrade::kMinLevel - 1) TradeNotices::Popup(p, "must_above_35_for_trading");
}

// One side's goods taken out for the exchange: its offered slots in offer order and the two
// audit texts.
struct Offer {
    std::vector<ItemSlot> slots;
    // The texts start with "0", so an empty offer still gives a value, and each item adds ",id":
    // two items give "0,id1,id2".
    std::string ids = "0", names = "0";
};
// Works on a copy of the bag. The indices are used unchecked here, so the caller must have
// validated the offer and made sure that the bag has kBagSlots slots.
Offer TakeOut(PlayerTrade& t, std::vector<ItemSlot>& bag) {
    Offer o;
    for (int32_t index : t.tradeOfferItems) {
        if (index < 0) continue;
        ItemSlot& s = bag[static_cast<size_t>(index)];
        o.ids += "," + s.item.IdentifyID;
        // A stack of 3 at arti 2 reads "name(+2)-3pcs". The texts and the copy must be made before
        // the amount is set to 0.
        o.names += "," + GoodsTransfer::DisplayName(s.item) + "(+" + std::to_string(s.item.arti) + ")-" +
                   std::to_string(s.amount) + "pcs";
        o.slots.push_back(s);
        s.amount = 0;  // the item fields stay, as the bag keeps them
    }
    return o;
}
// Received slots fill the free slots in ascending order; false when some are left over.
bool PutIn(std::vector<ItemSlot>& bag, const std::vector<ItemSlot>& incoming) {
    // Serves as read position and as count of slots placed. Slots just emptied by TakeOut count as
    // free: with slot 5 given away and 8 and 9 free, three received items land in 5, 8 and 9.
    size_t next = 0;
    for (ItemSlot& s : bag)
        if (s.amount == 0 && next < incoming.size()) s = incoming[next++];
    return next == incoming.size();
}

// Ends the trade on both sides (each leaves TRADING on its next step).
void EndBoth(Player& p, Player& partner) {
    // An empty name while in TRADING is what EventTradeDone looks for.
    p.tradeRequestFrom = std::string();
    partner.tradeRequestFrom = std::string();
}

// Moves goods and gold between the two sides. Each early return comes before Commit and leaves
// both players as they were; the caller ends the trade in either case.
void Exchange(Player& p, Player& partner) {
    // Offers are notes, not reservations: bag and gold may have changed since they were made, so
    // both are checked again.
    if (!Trade::IsTradeOfferStillValid(p) || !Trade::IsTradeOfferStillValid(partner)) {
        Log::Warning("trade canceled (invalid offer)");
        return;
    }
    if (p.InventorySlotsFree() < Trade::InventorySlotsNeededForTrade(p) ||
        partner.InventorySlotsFree() < Trade::InventorySlotsNeededForTrade(partner))
        return;
    // Each side ends with its gold less what it gives plus what it gets: 500 with 200 given and 50
    // received becomes 350.
    const int64_t giveA = p.tradeOfferGold.Get(), giveB = partner.tradeOfferGold.Get();
    if (giveA < 0 || giveB < 0) return;

    GoodsTransfer::Side a = GoodsTransfer::Current(p), b = GoodsTransfer::Current(partner);
    // TakeOut indexes up to kBagSlots - 1, so a shorter bag must stop here.
    if (a.bag.size() < kBagSlots || b.bag.size() < kBagSlots) return;
    // Both offers are taken out before either is put in. That frees the given slots for the
    // received goods and keeps received goods from being taken out again.
    Offer fromA = TakeOut(PlayerTrade::Of(p), a.bag);
    Offer fromB = TakeOut(PlayerTrade::Of(partner), b.bag);
    if (!PutIn(a.bag, fromB.slots) || !PutIn(b.bag, fromA.slots)) {
        Log::Warning("item trade problem");
        return;
    }
    // Both offers are covered by the holders' gold (checked above); only the receiving sums can
    // leave the range.
    if (!GoodsTransfer::AddChecked(a.gold - giveA, giveB, a.gold) ||
        !GoodsTransfer::AddChecked(b.gold - giveB, giveA, b.gold)) {
        Log::Warning("trade canceled (invalid offer)");
        return;
    }
    // The two records mirror each other: each names the giver first and lists what that side gave.
    const std::string nameA = p.entityName(), nameB = partner.entityName();
    // A trade the database did not take leaves both sides as they were; both are told.
    if (!GoodsTransfer::Commit(a, b, p.channel,
                               {{nameA, nameB, "trade", fromA.ids, fromA.names, giveA},
                                {nameB, nameA, "trade", fromB.ids, fromB.names, giveB}})) {
        TradeNotices::Popup(p, "try_again_later");
        TradeNotices::Popup(partner, "try_again_later");
    }
}

// A hook argument the caller may have passed const or not.
template <class T> const T& ReadOnlyArg(Utils::HookArgs& args, size_t i) {
    // any_cast matches the exact type, so a stored const T* is not found when T* is asked for. The
    // const form is tried first, and HookArg handles the rest.
    if (auto* p = std::any_cast<const T*>(&args.at(i))) return **p;
    return Utils::HookArg<T>(args, i);
}

}  // namespace

// Adds the component on first use, so callers get a valid reference for any player.
PlayerTrade& PlayerTrade::Of(Player& p) {
    PlayerTrade* t = p.GetComponent<PlayerTrade>();
    if (!t) t = &p.sceneObject().AddComponent<PlayerTrade>();
    return *t;
}

namespace Trade {

// kMinLevel itself is enough. A running trade, an open stall and the sitting states rule a trade
// out.
bool CanStartTrade(const Player& p) {
    StateEnum s = p.state();
    return p.health() >= 1 && p.level.Get() >= PlayerTrade::kMinLevel && s != StateEnum::TRADING &&
           s != StateEnum::PAZAR && s != StateEnum::SITTING && s != StateEnum::SIT && s != StateEnum::STENDUP;
}

// A null or non-player entity fails the cast and gives false, so callers may pass their target
// unchecked. Both players must be fit to trade, and the distance is measured against the range of
// p.
bool CanStartTradeWith(const Player& p, const Entity* e) {
    const auto* other = dynamic_cast<const Player*>(e);
    if (!other || other == &p) return false;
    return CanStartTrade(p) && CanStartTrade(*other) && ClosestDistance(p, *other) <= p.interactionRange;
}

// Finds the partner by the name in tradeRequestFrom, both for an open invitation and during the
// trade. An empty name means there is none.
Player* FindPlayerFromTradeInvitation(const Player& p) {
    if (!OnServer("Player::FindPlayerFromTradeInvitation()")) return nullptr;
    const std::string& from = p.tradeRequestFrom.Get();
    if (from.empty()) return nullptr;
    return Player::FindOnline(from);
}

// True when the names point at each other. Ayla's request writes "Ayla" on Borg; his accept writes
// "Borg" on Ayla, and from then on it holds for both.
bool EventTradeStarted(const Player& p) {
    Player* other = FindPlayerFromTradeInvitation(p);
    return other && other->tradeRequestFrom.Get() == p.entityName();
}

bool EventTradeDone(const Player& p) { return p.state() == StateEnum::TRADING && p.tradeRequestFrom.Get().empty(); }

int32_t TradeOfferItemSlotAmount(Player& p) {
    if (!OnServer("Player::TradeOfferItemSlotAmount()")) return 0;
    const auto& items = PlayerTrade::Of(p).tradeOfferItems;
    return static_cast<int32_t>(std::count_if(items.begin(), items.end(), [](int32_t i) { return i != -1; }));
}

// Counts the net need, since the slots given away become free: 5 items received for 2 given need 3
// slots, and 2 received for 5 need none.
int32_t InventorySlotsNeededForTrade(Player& p) {
    if (!OnServer("Player::InventorySlotsNeededForTrade()")) return 0;
    Player* other = TargetPlayer(p);
    if (!other) return 0;
    return std::max(0, TradeOfferItemSlotAmount(*other) - TradeOfferItemSlotAmount(p));
}

bool IsTradeOfferStillValid(Player& p) {
    if (!OnServer("Player::IsTradeOfferStillValid()")) return false;
    if (Gold(p) < p.tradeOfferGold.Get()) return false;
    PlayerTrade& t = PlayerTrade::Of(p);
    // Position k links the two arrays: the bag index offered there and the copy of the slot taken
    // at that moment.
    for (int32_t k = 0; k < PlayerTrade::kOfferSlots; ++k) {
        int32_t index = t.tradeOfferItems[static_cast<size_t>(k)];
        if (index == -1) continue;
        const ItemSlot* s = BagSlot(p, index);
        // Exactly what the partner saw and accepted, and still free to trade.
        if (!s || s->amount <= 0 || !(*s == t.offeredCopies[static_cast<size_t>(k)]) || !Tradable(s->item))
            return false;
    }
    return true;
}

// Resets this player's half of the trade and tells the clients; the partner's half needs its own
// call. This is where the status returns to Free, which allows offers again.
void TradeCleanup(Player& p) {
    if (!OnServer("Player::TradeCleanup()")) return;
    p.tradeOfferGold = int64_t{0};
    PlayerTrade& t = PlayerTrade::Of(p);
    t.tradeOfferItems.fill(-1);
    t.offeredCopies.fill(ItemSlot());
    p.tradeStatus = TradeStatus::Free;
    p.tradeRequestFrom = std::string();
    PlayerCalls::Send(p, PlayerComp::Player, "RpcTradeCleanUp");
}

void CmdTradeRequestSend(Player& p) {
    if (!TradeActive()) return;
    if (p.scripts && p.scripts->isInJail) return;
    auto& events = EntityHooks::Current().GetEventIsActive;
    // The hook may be unset, so it is tested before the call. The ban applies in scene "cz" while
    // the event reads 1.
    if (NetSide::sceneName == "cz" && events && events("GLORY_ARENA") == 1) return;
    auto* other = TargetPlayer(p);
    if (!CanStartTradeWith(p, other)) {
        RefuseForLevel(p);
        return;
    }
    // The invitation is stored on the invited player, so a later one from someone else replaces
    // it.
    other->tradeRequestFrom = p.entityName();
}

void CmdTradeRequestAccept(Player& p) {
    if (!TradeActive()) return;
    Player* inviter = FindPlayerFromTradeInvitation(p);
    if (!inviter) return;
    // Checked again because either player may have moved or changed state since the request.
    if (!CanStartTradeWith(p, inviter)) {
        RefuseForLevel(p);
        return;
    }
    // Completes the pair of names. The state is not changed here; EventTradeStarted picks it up.
    inviter->tradeRequestFrom = p.entityName();
}

// Works even with trading switched off, so a waiting invitation can still be cleared.
void CmdTradeRequestDecline(Player& p) { p.tradeRequestFrom = std::string(); }

void CmdTradeCancel(Player& p) {
    if (!TradeActive() || p.state() != StateEnum::TRADING) return;
    // The partner is found through this player's own tradeRequestFrom, so the partner's name must
    // be cleared first.
    if (Player* partner = FindPlayerFromTradeInvitation(p)) partner->tradeRequestFrom = std::string();
    p.tradeRequestFrom = std::string();
}

// One lock freezes both offers, because the offer commands need both sides to be Free.
void CmdTradeOfferLock(Player& p) {
    if (!TradeActive() || p.state() != StateEnum::TRADING) return;
    p.tradeStatus = TradeStatus::Locked;
}

void CmdTradeOfferGold(Player& p, int64_t amount) {
    if (!TradeActive() || p.state() != StateEnum::TRADING || amount < 0) return;
    Player* partner = TargetPlayer(p);
    if (!partner || p.tradeStatus.Get() != TradeStatus::Free || partner->tradeStatus.Get() != TradeStatus::Free) return;
    if (Gold(p) < amount) return;
    // Replaces the earlier amount: 100 and then 50 leaves an offer of 50. No gold is taken yet,
    // which is why Exchange checks it again.
    p.tradeOfferGold = amount;
}

void CmdTradeOfferItem(Player& p, int32_t inventoryIndex, int32_t offerIndex) {
    if (!TradeActive()) return;
    Player* partner = TargetPlayer(p);
    if (!partner) return;
    PlayerTrade& t = PlayerTrade::Of(p);
    if (p.state() != StateEnum::TRADING || offerIndex < 0 || p.tradeStatus.Get() != TradeStatus::Free ||
        offerIndex >= PlayerTrade::kOfferSlots)
        return;
    // Must come before the search below, where -1 would match an empty offer place.
    if (inventoryIndex < 0 || inventoryIndex >= kBagSlots) return;
    // One bag slot may be offered once; a second entry would hand over the same stack twice.
    if (std::find(t.tradeOfferItems.begin(), t.tradeOfferItems.end(), inventoryIndex) != t.tradeOfferItems.end()) return;
    auto k = static_cast<size_t>(offerIndex);
    // A filled place cannot be overwritten.
    if (t.tradeOfferItems[k] != -1 || partner->tradeStatus.Get() != TradeStatus::Free) return;
    const ItemSlot* s = BagSlot(p, inventoryIndex);
    if (!s || s->amount <= 0 || !Tradable(s->item)) return;
    t.tradeOfferItems[k] = inventoryIndex;
    // IsTradeOfferStillValid compares the bag with this copy, so a slot whose content changes
    // after the offer makes the trade fail.
    t.offeredCopies[k] = *s;
    PlayerCalls::Send(p, PlayerComp::Player, "TargetSyncTradingSlot", *s, offerIndex, inventoryIndex);
    // The partner gets the same call on this player's object, so their client files the item under
    // this player's offer.
    PlayerCalls::SendTo(p, partner->connectionToClient(), PlayerComp::Player, "TargetSyncTradingSlot", *s, offerIndex,
                        inventoryIndex);
}

void CmdTradeOfferItemClear(Player&, int32_t) {}  // an offer cannot be taken back

void CmdTradeOfferAccept(Player& p) {
    if (!TradeActive() || p.state() != StateEnum::TRADING) return;
    Player* partner = TargetPlayer(p);
    // The target may have changed during the trade, so it must still be the player named on both
    // sides.
    if (!partner || partner->entityName() != p.tradeRequestFrom.Get() ||
        partner->tradeRequestFrom.Get() != p.entityName())
        return;
    // Accepting needs a lock first, and a repeated accept stops here.
    if (p.tradeStatus.Get() != TradeStatus::Locked) return;
    switch (partner->tradeStatus.Get()) {
        case TradeStatus::Free: return;
        // The first to accept only marks it; the goods move when the other side accepts as well.
        case TradeStatus::Locked: p.tradeStatus = TradeStatus::Accepted; return;
        case TradeStatus::Accepted:
            p.tradeStatus = TradeStatus::Accepted;
            Exchange(p, *partner);
            // Runs whatever Exchange did, so a failed exchange also ends the trade instead of
            // leaving both in it.
            EndBoth(p, *partner);
            return;
    }
}

void TargetSyncTradingSlot(Player& on, ItemSlot item, int32_t tradeIndex, int32_t inventoryIndex) {
    if (tradeIndex < 0 || tradeIndex >= PlayerTrade::kOfferSlots) return;
    PlayerTrade& t = PlayerTrade::Of(on);
    // The list may still be empty on a client that has had no cleanup call, so it gets its full
    // length before the write.
    if (t.TradeOfferedItemsList.size() < PlayerTrade::kOfferSlots) t.TradeOfferedItemsList.resize(PlayerTrade::kOfferSlots);
    t.TradeOfferedItemsList[static_cast<size_t>(tradeIndex)] = item;
    t.tradeOfferItems[static_cast<size_t>(tradeIndex)] = inventoryIndex;
    Log::Info(std::to_string(inventoryIndex));
}

void RpcTradeCleanUp(Player& on) {
    PlayerTrade& t = PlayerTrade::Of(on);
    t.TradeOfferedItemsList.assign(PlayerTrade::kOfferSlots, ItemSlot());
}

// Dragging a bag slot (first index) onto an offer place (second index). The check here saves a
// useless command; CmdTradeOfferItem decides on the server.
void OnDragAndDrop_InventorySlot_TradingSlot(Player& local, const std::vector<int32_t>& slotIndices) {
    if (slotIndices.size() < 2) return;
    const ItemSlot* s = BagSlot(local, slotIndices[0]);
    if (!s || !Tradable(s->item)) return;
    PlayerCalls::SendCommand(local, PlayerComp::Player, "CmdTradeOfferItem", slotIndices[0], slotIndices[1]);
}

// Does nothing, like the clear command, but stays registered so that the dispatcher finds the
// name.
void OnDragAndClear_TradingSlot(Player&, int32_t) {}

void Register() {
    using PlayerCalls::Command;
    Command(PlayerComp::Player, "CmdTradeRequestSend", &CmdTradeRequestSend);
    Command(PlayerComp::Player, "CmdTradeRequestAccept", &CmdTradeRequestAccept);
    Command(PlayerComp::Player, "CmdTradeRequestDecline", &CmdTradeRequestDecline);
    Command(PlayerComp::Player, "CmdTradeCancel", &CmdTradeCancel);
    Command(PlayerComp::Player, "CmdTradeOfferLock", &CmdTradeOfferLock);
    Command(PlayerComp::Player, "CmdTradeOfferGold", &CmdTradeOfferGold);
    Command(PlayerComp::Player, "CmdTradeOfferItem", &CmdTradeOfferItem);
    Command(PlayerComp::Player, "CmdTradeOfferItemClear", &CmdTradeOfferItemClear);
    Command(PlayerComp::Player, "CmdTradeOfferAccept", &CmdTradeOfferAccept);
    PlayerCalls::Client(PlayerComp::Player, "TargetSyncTradingSlot", &TargetSyncTradingSlot);
    PlayerCalls::Client(PlayerComp::Player, "RpcTradeCleanUp", &RpcTradeCleanUp);

    // The client's drag-and-drop dispatcher calls these by name on the local player.
    auto hook = [](const char* name, std::function<void(Player&, Utils::HookArgs&)> body) {
        // The search goes by prefix and may return longer names, so the full name is compared. A
        // name already registered is left alone, which lets Register run more than once.
        for (const Utils::HookMethod& m : Utils::GetMethodsByPrefix("Player", name))
            if (m.name == name) return;
        // The body is captured by value because the registered method outlives this call. A target
        // that is not a Player pointer, or is null, is ignored.
        Utils::RegisterMethod("Player", name, [body](std::any target, Utils::HookArgs& args) {
            if (auto* p = std::any_cast<Player*>(&target); p && *p) body(**p, args);
        });
    };
    hook("OnDragAndDrop_InventorySlot_TradingSlot", [](Player& p, Utils::HookArgs& args) {
        OnDragAndDrop_InventorySlot_TradingSlot(p, ReadOnlyArg<std::vector<int32_t>>(args, 0));
    });
    hook("OnDragAndClear_TradingSlot", [](Player& p, Utils::HookArgs& args) {
        OnDragAndClear_TradingSlot(p, ReadOnlyArg<int32_t>(args, 0));
    });

    // The player state machine reaches the trade through these hooks: two events, the partner
    // lookup and the cleanup.
    PlayerStateHooks& h = PlayerStateHooks::Current();
    h.EventTradeStarted = [](Player& p) { return EventTradeStarted(p); };
    h.EventTradeDone = [](Player& p) { return EventTradeDone(p); };
    h.FindPlayerFromTradeInvitation = [](Player& p) -> Entity* { return FindPlayerFromTradeInvitation(p); };
    h.TradeCleanup = [](Player& p) { TradeCleanup(p); };
}

}  // namespace Trade
