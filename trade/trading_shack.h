#pragma once
// The auction house: listings, revenue and gift rows of TRADING_SHACK, which every first-channel
// map server shares. The service is the component on the scene object tagged "TradingShack"; it
// also holds the offline merchants opened on this server. Every move between a row and a
// character (listing, purchase, take-back) is one transaction with the character's save; a
// delete must remove exactly one row, so two servers never hand out one row twice.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/item.h"
#include "net/game_types.h"
#include "platform/engine/scene_object.h"

class Player;
class OfflineSlaveMerchant;

struct TradingShackBuyReturn {
    bool isSuccesfull = false;
    std::optional<std::string> ITEMNEWID;  // the row that holds the pieces left
};

// One stored row as read.
struct TradingShackRow {
    int64_t id = 0;
    std::string owner, item, itemName, ownerName;
    int64_t price = 0;
    int32_t itemArti = 0;
};

class TradingShack : public Component {
public:
    static constexpr int64_t kListingFee = 100000;
    static constexpr int32_t kMaxListings = 10;
    static constexpr size_t kSearchRows = 50;
    static constexpr float kSoldWindow = 60.0f;

    std::vector<std::string> selledItems;
    // Account -> merchant, in the order they were opened.
    std::vector<std::pair<std::string, Handle<OfflineSlaveMerchant>>> SlaveMerchants;
    std::string serverName;

    static TradingShack* Find();  // the object tagged "TradingShack" of the active scene

    void Start() override;

    bool IsTradingShackActive() const;
    void GetListedItems(const std::string& itemName, int32_t amountorarti, bool searchWithAmontArti,
                        Player& searchingPlayer);
    void GetListedMyListings(Player& searchingPlayer);
    TradingShackBuyReturn BuyItem(const std::string& ItemID, int32_t amount, Player& player, bool fromTradingShack);
    void TakeBackItem(const std::string& ItemID, Player& player);
    TradingShackItem GetItemByID(const std::string& ItemID);
    void AddASlaveMerchant(const std::string& accountName, OfflineSlaveMerchant& merchant);
    OfflineSlaveMerchant* MerchantOf(const std::string& accountName) const;
    void RemoveSlaveMerchant(const std::string& accountName);
    void SendNotification(const std::string& header, const std::string& message, const std::string& tousername,
                          bool toEveryone);
    void ResetSoldItems() { selledItems.clear(); }
    bool IsSold(const std::string& id) const;

    // The search as rows: listing rows of the exact name, cheapest first, at most 50. The number
    // is the shown level (arti + 1) of equipment or the pieces of a stack: at least that with
    // orMore, exactly that without.
    static std::vector<TradingShackRow> Search(const std::string& itemName, int32_t number, bool orMore);
    static std::optional<TradingShackRow> ReadRow(int64_t id);
    // The row id of the network's text, nullopt for anything but a positive decimal.
    static std::optional<int64_t> ParseId(const std::string& text);

private:
    void PostPush(const std::string& header, const std::string& message, const std::string& externalId);
};

namespace TradingShackCommands {
void CmdListItemOnTradingShack(Player& p, int32_t InventoryID, int64_t price);
void CmdTradingShackSearchItems(Player& p, std::string itemName, bool isAmount, int32_t amount);
void CmdBuyTradingShackItem(Player& p, std::string itemID, int32_t amount);
void CmdGetMyListings(Player& p);
void CmdTakeBackMyItem(Player& p, std::string itemID);

// The listing and the rows of an offline merchant: every offer becomes a listing row, the
// slots are emptied, and the owner's save goes with the rows. The new ids in offer order, or
// nullopt (logged, nothing changed) when the write failed.
std::optional<std::vector<int64_t>> ListForMerchant(Player& owner, const std::vector<int32_t>& slots,
                                                    const std::vector<int64_t>& prices);

void Register();
}  // namespace TradingShackCommands

// Settings of the push service (server.ini [game]): "push_host", "push_app_id" and
// "push_rest_key" (never logged); no built-in values.
namespace PushSettings {
struct Values {
    std::string host, appId, restKey, caFile;
    bool plainHttp = false;
    bool loaded = false;
};
Values& Current();
void ResetForTests();
}  // namespace PushSettings
