/*
 * Runs the stall a player keeps open in person. CmdPazarAc copies the chosen bag slots into three
 * parallel lists and sets the pazar flag; the goods stay in the seller's bag. CmdItemSatinAl
 * therefore compares an offer with its backing slot before it trades, and changes the lists after
 * GoodsTransfer::Commit has succeeded. A counter on the seller, set when the stall opens and at
 * each attempted purchase, holds off further orders while it is not 0.
 */
#include "trade/pazar.h"

#include <cmath>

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
#include "net/network_connection.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "trade/goods_transfer.h"
#include "trade/pazar_panels.h"
#include "trade/trade_notices.h"

namespace {

using GoodsTransfer::kBagSlots;
// The largest single-precision value below 2^63: totals up to it truncate into int64.
constexpr float kMaxCharge = 9223371487098961920.0f;  // 2^63 - 2^39

bool MerchantActive() { return ItemServices::Settings().MerchantActive != 0; }

using GoodsTransfer::BagSlot;
using GoodsTransfer::Gold;

// The event hook may be unset, which counts as no arena event running.
bool InGloryArenaMap() {
    auto& events = EntityHooks::Current().GetEventIsActive;
    return NetSide::sceneName == "cz" && events && events("GLORY_ARENA") == 1;
}

}  // namespace

PazarSYNC* PazarSYNC::Of(const Player& p) { return p.GetComponent<PazarSYNC>(); }

// The shortest list bounds an offer index, so that it is valid in all three.
size_t PazarSYNC::Offers() const {
    return std::min({pazarItems.size(), pazarItemsFiyat.size(), pazarItemsSlot.size()});
}

bool PazarSYNC::AnyLeft() const {
    for (size_t i = 0; i < pazarItems.size(); ++i)
        if (pazarItems[i].amount > 0) return true;
    return false;
}

// Client side only: refreshes the stall panels at most once every 0.3 seconds.
void PazarSYNC::Update() {
    if (NetSide::serverActive) return;
    float now = Time::time();
    if (now < nextClientStep_) return;
    nextClientStep_ = now + 0.3f;
    if (Player* p = GetComponent<Player>()) PazarPanels::StallStep(*p, *this);
}

namespace Pazar {

float Total(float unitPrice, int32_t amount) { return unitPrice * static_cast<float>(amount); }
// Rejects NaN, infinity, negative totals and anything that would not fit the later cast to int64.
// A total of 0 passes.
bool Chargeable(float total) { return std::isfinite(total) && total >= 0 && total <= kMaxCharge; }

// The three lists are cleared together because they are read by one common index.
void PazarTemizle(Player& p) {
    PazarSYNC* s = PazarSYNC::Of(p);
    if (!s) return;
    s->pazarItems.Clear();
    s->pazarItemsFiyat.Clear();
    s->pazarItemsSlot.Clear();
}

// Opens a stall or replaces the offers of an open one. The whole request is checked for shape
// before the old lists are cleared.
void CmdPazarAc(Player& p, const std::vector<int32_t>& items, const std::vector<int64_t>& costs) {
    if (!MerchantActive()) return;
    if (p.scripts && p.scripts->isInJail) return;
    if (p.level.Get() < PazarSYNC::kMinLevel) {
        TradeNotices::Popup(p, "above_35_for_merchant");
        return;
    }
    if (p.inForgottenTemple || InGloryArenaMap()) return;
    PazarSYNC* s = PazarSYNC::Of(p);
    if (!s) return;
    // A malformed request changes nothing (also not an open stall).
    if (items.size() != costs.size()) return;
    for (int32_t index : items)
        if (index < 0 || index >= kBagSlots || !BagSlot(p, index)) return;

    PazarTemizle(p);
    for (size_t i = 0; i < items.size(); ++i) {
        const ItemSlot& slot = *BagSlot(p, items[i]);
        // An unsuitable offer is left out without refusing the rest. Offer indices can then differ
        // from request indices, which is why the bag slot is stored with each offer.
        if (!slot.item.tradable() || slot.item.cantTradable != 0 || costs[i] <= 0) continue;
        float price = static_cast<float>(costs[i]);
        // Every piece of the offer must be chargeable at that price.
        if (!Chargeable(Total(price, std::max(1, slot.amount)))) continue;
        s->pazarItems.Add(slot);
        s->pazarItemsSlot.Add(items[i]);
        s->pazarItemsFiyat.Add(price);
    }
    PlayerStates& st = PlayerStates::Of(p);
    st.pazar = true;
    // Orders placed on earlier lists must not land on these.
    st.pazarLastCounter = PazarSYNC::kPurchaseLock;
}

// Lowers the flag and leaves the lists in place; PazarTemizle is what empties them.
void CmdPazarKapat(Player& p) {
    if (!MerchantActive()) return;
    PlayerStates::Of(p).pazar = false;
}

// slot is an offer index and fiyat the total the buyer agreed to, not the unit price. The
// comparison with it is written as a negation so that a NaN is refused too.
void CmdItemSatinAl(Player& buyer, const std::string& playerName, int32_t slot, float fiyat, int32_t amount) {
    if (!MerchantActive()) return;
    Player* seller = Player::FindOnline(playerName);
    if (!seller) return;
    if (amount < 1) return;
    PazarSYNC* stall = PazarSYNC::Of(*seller);
    if (!stall || slot < 0 || static_cast<size_t>(slot) >= stall->Offers()) return;
    const auto k = static_cast<size_t>(slot);
    if (stall->pazarItems[k].amount < amount) return;
    if (buyer.level.Get() < PazarSYNC::kMinLevel) {
        TradeNotices::Popup(buyer, "cannot_buy_under_35");
        return;
    }
    const float total = Total(stall->pazarItemsFiyat[k], amount);
    // The range check must precede the cast. An order the buyer cannot pay ends the connection.
    if (!Chargeable(total) || static_cast<int64_t>(total) > Gold(buyer)) {
        if (NetworkConnectionToClient* c = buyer.connectionToClient()) c->Disconnect();
        return;
    }
    const int64_t cost = static_cast<int64_t>(total);
    // What the buyer saw: an order never pays more than the total it was placed for.
    if (!(total <= fiyat)) return;

    // The counter belongs to the seller, so it holds off all buyers of this stall, not just the
    // last one.
    PlayerStates& lock = PlayerStates::Of(*seller);
    if (lock.pazarLastCounter != 0) {
        TradeNotices::Popup(buyer, "wait_3_seconds");
        return;
    }
    // Set before the remaining checks, so an order they refuse holds off the next one as well.
    lock.pazarLastCounter = PazarSYNC::kPurchaseLock;

    if (seller == &buyer || seller->state() != StateEnum::PAZAR) return;
    const ItemSlot listed = stall->pazarItems[k];
    const int32_t backing = stall->pazarItemsSlot[k];
    const ItemSlot* live = BagSlot(*seller, backing);
    if (!live) return;
    // A changed piece of equipment is refused silently here; other differences reach the
    // already_sold popup below.
    if (dynamic_cast<const EquipmentItem*>(&listed.item.data()) &&
        (live->item.arti != listed.item.arti || live->item.name() != listed.item.name()))
        return;
    // The backing slot must still hold exactly the listed copy.
    if (listed.amount < 1 || !(*live == listed)) {
        TradeNotices::Popup(buyer, "already_sold");
        return;
    }

    // Both sides are prepared first and handed to Commit together. A full bag or an overflowing
    // balance ends the trade before that.
    GoodsTransfer::Side b = GoodsTransfer::Current(buyer), s = GoodsTransfer::Current(*seller);
    if (!GoodsTransfer::AddToBag(b.bag, listed.item, amount)) return;
    const float rate = ItemServices::Settings().KingTax(buyer.nation.Get());
    // The tax is cut to whole coins and the seller gets the rest. At a rate of 5, a total of 250
    // gives 12.5, so 12 in tax and 238 for the seller.
    const auto tax = static_cast<int64_t>(total / 100.0f * rate);
    const auto gain = static_cast<int64_t>(total - static_cast<float>(tax));
    b.gold -= cost;
    if (!GoodsTransfer::AddChecked(s.gold, gain, s.gold)) return;
    const ItemSlot rest(listed.item, listed.amount - amount);
    s.bag[static_cast<size_t>(backing)] = rest;

    const std::string itemName = GoodsTransfer::DisplayName(listed.item) + "(+" + std::to_string(listed.item.arti) +
                                 ")-" + std::to_string(amount) + "pcs";
    // If the commit fails, the tax, the offer list and the open flag stay as they were.
    if (!GoodsTransfer::Commit(b, s, buyer.channel,
                               {{seller->entityName(), buyer.entityName(), "PAZAR", listed.item.IdentifyID, itemName, gain}}))
        return;
    ItemServices::Settings().AddTax(tax, seller->nation.Get());
    // The offer keeps its place even at amount 0, so the indices other buyers see stay valid. The
    // stall closes when nothing is left.
    stall->pazarItems.Set(k, rest);
    if (!stall->AnyLeft()) PlayerStates::Of(*seller).pazar = false;
    TradeNotices::LogLine(*seller, "<color=#f79c09> item_sold " + std::to_string(gain) + " coins_buyer " +
                                       buyer.entityName() + " item_name_for_merchant " + listed.item.name() + "</color>");
}

// An empty offer list sends nothing, so it cannot replace the offers of an open stall.
void acPazari(Player& local, const std::vector<std::pair<int32_t, int64_t>>& pazardakiItemler) {
    if (pazardakiItemler.empty()) return;
    std::vector<int32_t> items;
    std::vector<int64_t> costs;
    for (const auto& [slot, price] : pazardakiItemler) {
        items.push_back(slot);
        costs.push_back(price);
    }
    PlayerCalls::SendCommand(local, PlayerComp::Player, "CmdPazarAc", items, costs);
}

void kapatPazari(Player& local) { PlayerCalls::SendCommand(local, PlayerComp::Player, "CmdPazarKapat"); }

void Register() {
    if (!Scene::IsRegistered("PazarSYNC")) Scene::RegisterComponent<PazarSYNC>("PazarSYNC");
    PlayerCalls::Command(PlayerComp::Player, "CmdPazarAc", &CmdPazarAc);
    PlayerCalls::Command(PlayerComp::Player, "CmdPazarKapat", &CmdPazarKapat);
    PlayerCalls::Command(PlayerComp::Player, "CmdItemSatinAl", &CmdItemSatinAl);
    // Lets the player state code clear and close a stall through hooks. The close hook sets the
    // flag directly and so works even when MerchantActive is 0.
    PlayerStateHooks& h = PlayerStateHooks::Current();
    h.PazarTemizle = [](Player& p) { PazarTemizle(p); };
    h.CmdPazarKapat = [](Player& p) {
        // Host mode: the owner's client side of the close.
        PlayerStates::Of(p).pazar = false;
    };
}

}  // namespace Pazar
