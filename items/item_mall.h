#pragma once
// The web item-mall purchase on the map server. The command checks the item and the bag, records
// the purchase under an id of its own and posts it to the web API ("username" = the player's
// account, "item", "purchase"); the path is server.ini [game] "web_mall_buy_path". A reply grants
// only when its first field is exactly "{ok}" and the amount and days are in bounds, any other
// reply refuses it, and a purchase without a reply stays pending and is asked again; the grant is
// recorded before it is applied, once per purchase id, and marked done in the transaction that
// stores the character holding the item. A grant for a player who left (or whose bag is full)
// waits for the next load.
#include <cstdint>
#include <optional>
#include <string>

class Player;

namespace ItemMall {

constexpr int32_t kMaxAmount = 9999;
constexpr int32_t kMaxDays = 3650;
inline constexpr const char* kDefaultBuyPath = "/pusItemBuy.php";

struct Grant {
    int32_t amount = 0, days = 0;
};
// The reply's grant: "{ok}|amount|days"; nullopt for anything else.
std::optional<Grant> ParseReply(const std::string& reply);

void CmdBuyPusItem(Player& p, std::string id);
// The web API's answer for a purchase (also the test's way to deliver a reply twice). Without a
// transfer that ended in a 2xx reply (ok false) the purchase stays pending.
void OnReply(const std::string& purchase, bool ok, const std::string& reply);
// Asks the web API again, with the same purchase id, about each pending purchase last asked at
// least kAskAgainAfterSeconds ago and not waiting for an answer here; at start and every
// kAskAgainEverySeconds on a map server.
constexpr int32_t kAskAgainAfterSeconds = 60;
constexpr int32_t kAskAgainEverySeconds = 30;
void AskPendingAgain();
// Applies the recorded grants of this character (by its id) that are not yet in its bag.
void ApplyPendingGrants(Player& p);
// Player.coins and the owner's synchronized copy that the mall panel reads.
void SetCoins(Player& p, int64_t coins);
// The character's stored item-mall coins into Player.coins (0 without a row).
void LoadCoins(Player& p);
// The operator's credit of item-mall coins to a character by name (online or not): the balance
// and its log row in one transaction; a player online here gets the stored balance after the
// commit. Refuses (false) an unknown name, an amount outside 1..kMaxCredit or a balance past
// int64.
constexpr int64_t kMaxCredit = 1000000000;
bool CreditCoins(const std::string& characterName, int64_t amount, const std::string& by);
// At the player's set-up: the coins and the waiting grants.
void OnPlayerLoaded(Player& p);

// Tests: the path read from server.ini again on next use.
void ResetForTests();

}  // namespace ItemMall
