/*
 * Runs unattended stalls whose goods are auction-house listings. CmdOpenSlaveMerchant validates a
 * request, turns the chosen bag slots into listings and spawns an object that mirrors those rows
 * in three parallel lists. A purchase goes through TradingShack::BuyItem first and updates the
 * lists once that has succeeded. The TradingShack holds the merchant by owner account, and the
 * open, close, query and teleport commands find it there. Selling out, expiry and the owner's
 * command all end it through Close.
 */
#include "trade/offline_merchant.h"

#include <algorithm>
#include <set>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics.h"
#include "server/db/database.h"
#include "trade/goods_transfer.h"
#include "trade/pazar.h"
#include "trade/pazar_panels.h"
#include "trade/trade_notices.h"
#include "trade/trading_shack.h"
#include "world/travel/travel.h"

namespace {

// Gates placing, buying and closing. The query and teleport commands do not consult it, and
// neither does the expiry check.
bool Active() { return ItemServices::Settings().OfflineMerchantActive != 0; }

void Say(Player& p, const std::string& key) { TradeNotices::LogLine(p, key); }

// The tag may sit on the collider's own object or on its direct parent; anything higher in the
// hierarchy is not looked at.
bool MerchantNear(Vector3 at) {
    for (Collider* c : Physics::OverlapSphere(at, OfflineSlaveMerchant::kNearRadius))
        if (c && (c->sceneObject().CompareTag("AFKMerchant") ||
                  (c->transform().parent() && c->transform().parent()->sceneObject().CompareTag("AFKMerchant"))))
            return true;
    return false;
}

}  // namespace

// An index below this count is valid in all three lists. They are filled and synced as separate
// lists, so the shortest one sets the limit.
size_t OfflineSlaveMerchant::Offers() const {
    return std::min({pazarItems.size(), pazarItemsFiyat.size(), pazarItemsTradingShackID.size()});
}

// Sold-out offers stay in the list with amount 0 so that the indices of the others do not shift; a
// list that is not empty can therefore still have nothing to sell.
bool OfflineSlaveMerchant::AnyLeft() const {
    for (size_t i = 0; i < Offers(); ++i)
        if (pazarItems[i].amount > 0) return true;
    return false;
}

void OfflineSlaveMerchant::OnStartServer() {}

// The marker is shown when the local player's account matches the owner's. Without a local player
// it is hidden.
void OfflineSlaveMerchant::OnStartClient() {
    if (!MyMerchant) return;
    Player* local = Utils::ClientLocalPlayer();
    MyMerchant->SetActive(local && local->account == PazarOwnerAccount.Get());
}

// The comparison is strict: a merchant still stands at exactly lastTime. It runs once per
// kExpiryCheck interval, so the end can come up to that much later.
void OfflineSlaveMerchant::ControlActive() {
    if (Dates::Now() > lastTime) Close();
}

// Unregisters before destroying, so the shack keeps no pointer to a dead object. The comparison
// with this keeps it from removing a different merchant registered for the same account. The
// listings are not touched and remain on the auction house. Callers must not use the merchant
// afterwards.
void OfflineSlaveMerchant::Close() {
    if (TradingShack* shack = TradingShack::Find())
        if (shack->MerchantOf(PazarOwnerAccount.Get()) == this) shack->RemoveSlaveMerchant(PazarOwnerAccount.Get());
    Cancel();
    SceneObject& o = sceneObject();
    if (NetworkIdentity* id = o.GetComponent<NetworkIdentity>(); id && id->server()) id->server()->Destroy(o);
    else Scene::Destroy(o);
}

namespace OfflineMerchant {

// Nothing is changed before ListForMerchant, so each earlier return leaves the bag and the
// listings as they were.
void CmdOpenSlaveMerchant(Player& p, const std::vector<int32_t>& items, const std::vector<int64_t>& costs) {
    if (items.empty()) return;
    if (p.inForgottenTemple || !Active()) return;
    if (p.channel >= 1) return Say(p, "only_on_ch_1");
    if (NetSide::sceneName == "dungeons") return;
    TradingShack* shack = TradingShack::Find();
    if (!shack) return;
    // A request the set-up panel never sends makes no merchant.
    if (costs.size() < items.size() || items.size() > PazarPanels::kMaxOffers) return;
    // insert().second is false for a slot already seen, so a request such as {0, 0} is refused
    // instead of listing the same goods twice.
    std::set<int32_t> seen;
    for (int32_t i : items)
        if (i < 0 || i >= GoodsTransfer::kBagSlots || !seen.insert(i).second) return;
    if (MerchantNear(p.transform().position())) return Say(p, "one_slave_merchant_in_2_meter");
    if (shack->MerchantOf(p.account)) return Say(p, "only_one_slave_merchant_one_time");
    // Reaching the limit is already refused: with 5 rows, 4 more give 9 and pass, while 5 more
    // give 10 and do not. Slots whose price is skipped further down count here too.
    if (Database::TradingShackItemCount(p.account) + static_cast<int64_t>(items.size()) >=
        static_cast<int64_t>(OfflineSlaveMerchant::kMaxListings))
        return Say(p, "already_listing_10_items");
    // One unsuitable slot refuses the whole request, even if its price would have excluded it
    // below.
    for (int32_t i : items) {
        const ItemSlot* s = GoodsTransfer::BagSlot(p, i);
        if (!s || s->amount <= 0 || !s->item.tradable() || s->item.cantTradable != 0)
            return Say(p, "there_is_nontradable_item");
    }
    // These three vectors share one index, which no longer matches the index in items once an
    // offer without a positive price is skipped. The slots are copied now because listing takes
    // the goods out of the bag.
    std::vector<int32_t> slots;
    std::vector<int64_t> prices;
    std::vector<ItemSlot> offers;
    for (size_t k = 0; k < items.size(); ++k) {
        if (costs[k] <= 0) continue;
        slots.push_back(items[k]);
        prices.push_back(costs[k]);
        offers.push_back(*GoodsTransfer::BagSlot(p, items[k]));
    }
    if (slots.empty()) return;
    // Checked before listing: afterwards the goods would already be out of the bag with no
    // merchant to show them.
    if (!Scene::TemplateExists(OfflineSlaveMerchant::kTemplate)) {
        Log::Error("no template " + std::string(OfflineSlaveMerchant::kTemplate) + " for offline merchants");
        return;
    }
    // The ids are matched to slots by position. Without a value nothing was listed and no merchant
    // is made.
    std::optional<std::vector<int64_t>> ids = TradingShackCommands::ListForMerchant(p, slots, prices);
    if (!ids) return;

    SceneObject& o = Scene::Instantiate(OfflineSlaveMerchant::kTemplate, p.transform().position(),
                                        p.transform().rotation());
    auto* m = o.GetComponent<OfflineSlaveMerchant>();
    m->PazarOwner = p.entityName();
    m->PazarOwnerAccount = p.account;
    m->PazarOwnerCharID = p.CharacterID;
    // 96 hours with a PremiumType of 1 or more, otherwise 48.
    m->lastTime = Dates::AddHours(Dates::Now(), p.PremiumType >= 1 ? 96 : 48);
    for (size_t k = 0; k < slots.size(); ++k) {
        m->pazarItems.Add(offers[k]);
        m->pazarItemsFiyat.Add(static_cast<float>(prices[k]));
        m->pazarItemsTradingShackID.Add(static_cast<int32_t>((*ids)[k]));
    }
    shack->AddASlaveMerchant(p.account, *m);
    // The lambda holds a raw pointer to the merchant, so the repetition must not outlive it.
    m->Repeat(OfflineSlaveMerchant::kExpiryCheck, OfflineSlaveMerchant::kExpiryCheck, [m] { m->ControlActive(); },
              "ControlActive");
    if (auto* id = o.GetComponent<NetworkIdentity>()) {
        if (auto* pid = p.GetComponent<NetworkIdentity>()) {
            // The merchant takes over the owner's observer zone before it is spawned.
            id->observerZone = pid->observerZone;
            if (auto* server = pid->server()) server->Spawn(o);
        }
    }
    Log::Info("offline merchant of " + p.entityName() + " placed with " + std::to_string(slots.size()) + " offers");
}

// Moves no gold or goods itself; BuyItem does that on the listing row behind the offer. slot is an
// index into the merchant's lists, not a bag slot.
void CmdSlaveMerchantItemSatinAl(Player& p, NetworkIdentity* identy, int32_t slot, float, int32_t amount) {
    if (!Active()) return;
    auto* m = identy ? identy->GetComponent<OfflineSlaveMerchant>() : nullptr;
    if (!m || slot < 0 || static_cast<size_t>(slot) >= m->Offers()) return;
    const auto k = static_cast<size_t>(slot);
    if (amount < 1) return;
    if (m->pazarItems[k].amount < amount) return;
    if (p.level.Get() < PazarSYNC::kMinLevel) return Say(p, "cannot_buy_under_35");
    const float total = Pazar::Total(m->pazarItemsFiyat[k], amount);
    // Chargeable has to come first, because it bounds the total before the cast to int64. An order
    // beyond the buyer's gold ends the connection instead of giving a message.
    if (!Pazar::Chargeable(total) || static_cast<int64_t>(total) > GoodsTransfer::Gold(p)) {
        if (NetworkConnectionToClient* c = p.connectionToClient()) c->Disconnect();
        return;
    }
    if (m->PazarOwnerCharID.Get() == p.CharacterID) return;
    if (m->pazarItems[k].amount < 1) return Say(p, "already_sold");
    TradingShack* shack = TradingShack::Find();
    if (!shack) return;
    TradingShackBuyReturn r = shack->BuyItem(std::to_string(m->pazarItemsTradingShackID[k]), amount, p, false);
    if (!r.isSuccesfull) return;
    // Reached after a successful purchase, so a refused one leaves the shown amount alone.
    ItemSlot rest = m->pazarItems[k];
    rest.amount -= amount;
    m->pazarItems.Set(k, rest);
    // The remainder of a partly sold offer lives in a new row. Without the new id the next order
    // would ask for the old one.
    if (rest.amount > 0 && r.ITEMNEWID) {
        if (auto id = TradingShack::ParseId(*r.ITEMNEWID); id && *id <= INT32_MAX)
            m->pazarItemsTradingShackID.Set(k, static_cast<int32_t>(*id));
    }
    TradeNotices::LogLine(p, "<color=#f79c09> item_bought_succesfully </color>");
    if (!m->AnyLeft()) m->Close();
}

void CmdCloseSlaveMerchant(Player& p) {
    if (!Active()) return;
    TradingShack* shack = TradingShack::Find();
    if (OfflineSlaveMerchant* m = shack ? shack->MerchantOf(p.account) : nullptr) m->Close();
}

// Answers false when there is no shack, so the client gets a reply either way.
void CmdGetIsThereAnySlaveMerchant(Player& p) {
    TradingShack* shack = TradingShack::Find();
    const bool isThere = shack && shack->MerchantOf(p.account);
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetRespondIsThereAnySlaveMerchant", isThere);
}

void CmdTeleportToMineSlaveMerchant(Player& p) {
    TradingShack* shack = TradingShack::Find();
    if (OfflineSlaveMerchant* m = shack ? shack->MerchantOf(p.account) : nullptr)
        Travel::Teleport(p, m->transform().position());
}

// Splits the pairs into two arrays that the command reads by common index.
void SendOpen(Player& local, const std::vector<std::pair<int32_t, int64_t>>& offers) {
    if (offers.empty()) return;
    std::vector<int32_t> items;
    std::vector<int64_t> costs;
    for (const auto& [slot, price] : offers) {
        items.push_back(slot);
        costs.push_back(price);
    }
    PlayerCalls::SendCommand(local, PlayerComp::PlayerScripts, "CmdOpenSlaveMerchant", items, costs);
}

void SendBuy(Player& local, OfflineSlaveMerchant& m, int32_t slot, float fiyat, int32_t amount) {
    PlayerCalls::SendCommand(local, PlayerComp::PlayerScripts, "CmdSlaveMerchantItemSatinAl", m.GetComponent<NetworkIdentity>(), slot,
                             fiyat, amount);
}

std::vector<OfflineSlaveMerchant*> InScene() {
    std::vector<OfflineSlaveMerchant*> out;
    for (SceneObject* o : Scene::FindAllWithTag("AFKMerchant"))
        if (auto* m = o->GetComponent<OfflineSlaveMerchant>()) out.push_back(m);
    return out;
}

// The command names must match the strings used by SendOpen and SendBuy.
void Register() {
    if (!Scene::IsRegistered("OfflineSlaveMerchant"))
        Scene::RegisterComponent<OfflineSlaveMerchant>("OfflineSlaveMerchant");
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdOpenSlaveMerchant", &CmdOpenSlaveMerchant);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdSlaveMerchantItemSatinAl", &CmdSlaveMerchantItemSatinAl);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdCloseSlaveMerchant", &CmdCloseSlaveMerchant);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdGetIsThereAnySlaveMerchant", &CmdGetIsThereAnySlaveMerchant);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdTeleportToMineSlaveMerchant", &CmdTeleportToMineSlaveMerchant);
}

}  // namespace OfflineMerchant
