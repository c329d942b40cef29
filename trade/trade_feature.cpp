#include "trade/trade_feature.h"

#include "trade/goods_transfer.h"
#include "trade/pazar.h"
#include "trade/pazar_panels.h"
#include "trade/player_trade.h"

void RegisterTradeFeature(std::function<CharacterRecord(const Player&)> recordOf) {
    GoodsTransfer::RecordOf() = std::move(recordOf);
    Trade::Register();
    Pazar::Register();
    PazarPanels::Register();
}
