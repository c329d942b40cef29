#pragma once
// The symbol market: offers of the server table paid with "gorev_AverdGahSymbol" items; and the
// summon item "gorev_monsterSummon_1", which calls up a monster group on map "cz".
#include <string>

class Player;
struct AverdGahSymbolMarketItem;

namespace SymbolMarket {

// "Item,Price,Amount,Duration,id".
std::string OfferLine(const std::string& id, const AverdGahSymbolMarketItem& offer);

void CmdRequestSymbolMarketItems(Player& p);
void CmdBuyAverdGahSymbolMarket(Player& p, std::string id);
void CmdMonsterSummonItemUsed(Player& p, std::string summonItem);

}  // namespace SymbolMarket
