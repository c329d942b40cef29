#pragma once
// Paying for clan looks on the map server. Capes and symbols live in the web API; the server
// checks the master, takes the gold and items in one save of the character and answers the
// client, which writes the cape or uploads the symbol. For a cape the server asks the web API
// itself ("/clanGrade.php") whether it is the clan's first and the clan's grade, rather than
// trusting the client's flag.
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
