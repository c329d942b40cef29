/*
 * Finds offers of one item across the stalls and moves a player to a stall. Gather walks the live
 * stalls and offline merchants afresh on each search, Matches filters their offers and Trim caps
 * the list that CmdSearchPazar sends back. Each hit carries its stall's position; CmdGetWeaponPos
 * takes a position from the client and checks it against the stalls open at that moment, as one
 * may have closed since the search.
 */
#include "trade/stall_search.h"

#include <algorithm>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/scriptable_item.h"
#include "platform/engine/text.h"
#include "trade/offline_merchant.h"
#include "trade/pazar.h"
#include "trade/trade_notices.h"
#include "trade/trading_shack.h"
#include "world/travel/travel.h"

namespace StallSearch {

namespace {

bool Matches(const ItemSlot& s, const std::string& itemID, int32_t itemArti, bool searchForArti) {
    // A sold-out offer keeps its place in a stall with amount 0, so it has to be skipped here.
    if (s.amount < 1) return false;
    const ScriptableItem& d = s.item.data();
    if (d.ItemID != itemID) return false;
    // The client counts levels from 1, the stored arti from 0.
    if (searchForArti && d.IsUpgradable) return static_cast<int64_t>(s.item.arti) + 1 >= itemArti;
    return true;
}

}  // namespace

std::vector<MerchantScrollItems> Gather(const std::string& itemID, int32_t itemArti, bool searchForArti) {
    std::vector<MerchantScrollItems> hits;
    for (Player* seller : Player::onlinePlayersList()) {
        if (!seller || seller->state() != StateEnum::PAZAR) continue;
        PazarSYNC* stall = PazarSYNC::Of(*seller);
        if (!stall) continue;
        for (size_t i = 0; i < stall->Offers(); ++i) {
            const ItemSlot& s = stall->pazarItems[i];
            if (!Matches(s, itemID, itemArti, searchForArti)) continue;
            // Goods and prices are parallel lists, so one index must address both.
            hits.push_back({seller->entityName(), seller->transform().position(), s, stall->pazarItemsFiyat[i], s.item.arti});
        }
    }
    if (TradingShack* shack = TradingShack::Find()) {
        for (const auto& [account, handle] : shack->SlaveMerchants) {
            OfflineSlaveMerchant* m = handle.Get();
            // The map can still hold a handle whose merchant is gone.
            if (!m) continue;
            for (size_t i = 0; i < m->Offers(); ++i) {
                const ItemSlot& s = m->pazarItems[i];
                if (!Matches(s, itemID, itemArti, searchForArti)) continue;
                hits.push_back({m->PazarOwner.Get(), m->transform().position(), s, m->pazarItemsFiyat[i], s.item.arti});
            }
        }
    }
    return Trim(std::move(hits));
}

// Up to 30 hits keep the order they were gathered in. Beyond that the cheapest come first, then
// the dearest: prices 1 to 40 give 1 to 15, then 40 down to 26, and 16 to 25 are dropped.
std::vector<MerchantScrollItems> Trim(std::vector<MerchantScrollItems> hits) {
    if (hits.size() <= kMaxHits) return hits;
    std::vector<MerchantScrollItems> up = hits, down = hits;
    std::stable_sort(up.begin(), up.end(), [](const auto& a, const auto& b) { return a.price < b.price; });
    std::stable_sort(down.begin(), down.end(), [](const auto& a, const auto& b) { return a.price > b.price; });
    std::vector<MerchantScrollItems> out(up.begin(), up.begin() + kHalf);
    out.insert(out.end(), down.begin(), down.begin() + kHalf);
    return out;
}

void CmdSearchPazar(Player& p, int32_t itemArti, bool searchForArti, std::string itemID) {
    // Refused before the flags below are set, so a too short id does not block upgrading.
    if (Text::Utf16Length(itemID) < 3) {
        TradeNotices::Popup(p, "at_least_3_for_search");
        return;
    }
    if (p.scripts) {
        p.scripts->CantUpgrade = true;
        p.scripts->CantCrackItems = true;
    }
    std::vector<std::optional<MerchantScrollItems>> items;
    for (MerchantScrollItems& h : Gather(itemID, itemArti, searchForArti)) items.emplace_back(std::move(h));
    // Sent even when nothing was found, so the client gets an empty list as its answer.
    PlayerCalls::Send(p, PlayerComp::Player, "TargetPazarSearchResponse", items);
}

void CmdGetWeaponPos(Player& p, Vector3 position) {
    const StateEnum s = p.state();
    if (s == StateEnum::MINING || s == StateEnum::PAZAR || s == StateEnum::DEAD || s == StateEnum::SITTING ||
        s == StateEnum::TRADING)
        return;
    // The distance includes height, and the limit itself still counts as near.
    auto near = [&](Vector3 at) { return (at - position).magnitude() <= kStallTolerance; };
    bool open = false;
    for (Player* seller : Player::onlinePlayersList())
        if (seller && seller != &p && seller->state() == StateEnum::PAZAR && near(seller->transform().position()))
            open = true;
    if (!open)
        if (TradingShack* shack = TradingShack::Find())
            for (const auto& [account, handle] : shack->SlaveMerchants)
                if (handle && near(handle->transform().position())) open = true;
    if (!open) return;
    // The target is the requested point, not the stall's own, so the player may land up to half a
    // metre from it.
    Travel::Teleport(p, position);
}

void Register() {
    PlayerCalls::Command(PlayerComp::Player, "CmdSearchPazar", &CmdSearchPazar);
    PlayerCalls::Command(PlayerComp::Player, "CmdGetWeaponPos", &CmdGetWeaponPos);
}

}  // namespace StallSearch
