/*
 * Connects the trade and stall parts to the engine: one function binds their calls, one makes
 * their components creatable by name, and one lists what clients spawn by asset id.
 */
#include "trade/trade_feature.h"

#include "platform/engine/scene.h"

#include "trade/goods_transfer.h"
#include "trade/pazar.h"
#include "trade/pazar_panels.h"
#include "trade/player_trade.h"
#include "trade/dinar_exchange.h"
#include "trade/offline_merchant.h"
#include "trade/stall_search.h"
#include "trade/trading_shack.h"
#include "trade/auction_panels.h"

void RegisterTradeFeature(std::function<CharacterRecord(const Player&)> recordOf) {
    // Set before any command is bound, so no trade call can run without a source of save records.
    GoodsTransfer::RecordOf() = std::move(recordOf);
    Trade::Register();
    Pazar::Register();
    PazarPanels::Register();
    TradingShackCommands::Register();
    OfflineMerchant::Register();
    StallSearch::Register();
    DinarExchange::Register();
    AuctionPanels::Register();
}

void RegisterTradeComponents() {
    // The checks allow repeated calls, also after a test has registered a name itself.
    if (!Scene::IsRegistered("TradingShack")) Scene::RegisterComponent<TradingShack>("TradingShack");
    if (!Scene::IsRegistered("OfflineSlaveMerchant")) Scene::RegisterComponent<OfflineSlaveMerchant>("OfflineSlaveMerchant");
    if (!Scene::IsRegistered("PazarSYNC")) Scene::RegisterComponent<PazarSYNC>("PazarSYNC");
}

const std::vector<std::pair<uint32_t, std::string>>& TradeSpawnTemplates() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<std::pair<uint32_t, std::string>> templates = {
        {OfflineSlaveMerchant::kAssetId, OfflineSlaveMerchant::kTemplate}};
    return templates;
}
