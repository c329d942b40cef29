/*
 * Sells the offers of the server settings for symbol items and handles the monster summon item. A
 * purchase copies the offer, builds the item, takes the symbols and then adds the reward, with a
 * bag snapshot to undo the payment if the reward does not fit. The summon command checks item, map
 * and summon system before it uses up the item.
 */
#include "items/workshop/symbol_market.h"

#include <chrono>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "items/item_services.h"
#include "items/workshop/workshop_common.h"
#include "platform/engine/dates.h"
#include "platform/engine/scene.h"
#include "world/spawning/spawning.h"

namespace SymbolMarket {
namespace {
using namespace Workshop;
constexpr const char* kSymbol = "gorev_AverdGahSymbol";
}  // namespace

// The id comes last: an offer "x" with price 5, amount 1, duration 7 and id "a" becomes
// "x,5,1,7,a".
std::string OfferLine(const std::string& id, const AverdGahSymbolMarketItem& o) {
    return o.Item + "," + std::to_string(o.Price) + "," + std::to_string(o.Amount) + "," + std::to_string(o.Duration) +
           "," + id;
}

void CmdRequestSymbolMarketItems(Player& p) {
    std::vector<std::string> lines;
    for (const auto& [id, offer] : ItemServices::Settings().SymbolMarketItems) lines.push_back(OfferLine(id, offer));
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetResponseSymbolMarketItems", lines);
}

void CmdBuyAverdGahSymbolMarket(Player& p, std::string id) {
    const auto& offers = ItemServices::Settings().SymbolMarketItems;
    auto it = offers.find(id);
    if (it == offers.end()) return;  // a vanished id changes nothing
    const AverdGahSymbolMarketItem offer = it->second;
    // Tells the client to end its loading state; each exit below, refused or successful, calls it.
    auto done = [&p] { PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetDisableAverdGahSymbolLoading"); };
    // A price of 0 is allowed and makes the offer free; a negative price or an amount below 1 is
    // refused.
    if (offer.Price < 0 || offer.Amount < 1) {
        done();
        return;
    }
    if (p.InventoryCountWithName(kSymbol) < offer.Price) {
        Popup(p, "dont_have_enough_item gorev_AverdGahSymbol");
        done();
        return;
    }
    Item item(ScriptableItem::GetItem(offer.Item));
    // Only equipment takes the offer's arti; other items keep the value they were built with.
    if (IsEquipment(item)) item.arti = offer.Arti;
    item.IdentifyID = Utils::RandomIdenfier(7);
    // Duration counts days from now; 0 leaves lastTime unset, so 7 stores the local time one week
    // ahead.
    if (offer.Duration != 0) item.lastTime = Dates::FormatLocal(Dates::Now() + std::chrono::days(offer.Duration));
    if (offer.Tradable != 1) item.cantTradable = 1;
    // The real reward must fit, after the symbols are paid; otherwise nothing is taken.
    const BagSnapshot before = BagSnapshot::Of(p);
    // Paying first lets slots emptied by the symbols hold the reward. A free offer skips this
    // step.
    if (offer.Price > 0 && !Inventory::InventoryDecrease(p, kSymbol, offer.Price)) {
        Popup(p, "dont_have_enough_item gorev_AverdGahSymbol");
        done();
        return;
    }
    if (!p.InventoryAdd(item, offer.Amount)) {
        // Puts back the symbols and whatever part of the reward was already added.
        before.Restore(p);
        Popup(p, "you_dont_have_enough_space");
        done();
        return;
    }
    if (auto& log = EntityHooks::Current().ChatTargetAddLog) log(p, 0, offer.Item, "");
    Popup(p, "succesfully");
    done();
}

void CmdMonsterSummonItemUsed(Player& p, std::string summonItem) {
    if (summonItem != "gorev_monsterSummon_1" || p.InventoryCountWithName(summonItem) < 1) return;
    if (NetSide::sceneName != "cz") {
        Popup(p, "only_in_averd_gah");
        return;
    }
    MonsterSummonSystem* summon = nullptr;
    // If the scene holds several summon systems, the last one found is used.
    for (MonsterSummonSystem* s : Scene::FindComponents<MonsterSummonSystem>(true)) summon = s;
    if (!summon) return;
    if (!Inventory::InventoryDecrease(p, summonItem, 1)) return;
    // Cuts the six characters "gorev_", so the system receives "monsterSummon_1".
    summon->SummonMonster(summonItem.substr(6), p);
    p.InsertLog(p.entityName(), "", "SUMMON", summonItem, summonItem, 0);
}

}  // namespace SymbolMarket
