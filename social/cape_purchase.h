#pragma once
// Paying for clan looks on the map server. Capes and symbols live in the web
// API; the server takes the gold and items and then posts a grant for the clan
// with its own credential (server/web_api), so that the master's client may write one cape or one
// symbol. The client's write carries its signed web identity and counts only
// against an unused grant. A grant that fails gives everything back.
#include <cstdint>
#include <string>


class Player;

namespace CapeShop {

constexpr int64_t SymbolPrice = 200000000;
constexpr const char* kCapeItem = "gorev_CapeSymbol";
constexpr const char* kSymbolItem = "gorev_AtrossHeart";

// "/clanGrade.php" reply: cape-owned flag and grade; false unless two decimal integers.
bool ParseGrade(const std::string& reply, int32_t& flag, int32_t& grade);

void CmdCapeBuy(Player& p, int32_t cost, int32_t textureIndex, bool firstTimeCape);
void CmdUploadSymbol(Player& p);

// Whether a purchase of this player waits for the web API.
bool Pending(const std::string& playerName);
void ResetForTests();

}  // namespace CapeShop
