#pragma once
// Paid items on the server: the premium boxes (the account's premium stored with the box's
// removal in one transaction), the globe chest and the old jewellery coupons, the in-game item
// mall for coins, the PvP rental packs for gold and the coupon entry; and the premium call on
// the client. The offer of the in-game mall is configuration of the player object.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class Player;

struct ItemMallCategory {
    std::string category;
    std::vector<std::string> items;  // item definition names
};

// The item mall's configuration on the player object ("ItemMall" in the player templates) and
// the purchases waiting for the web API.
class PlayerMallState : public Component {
public:
    PlayerMallState() = default;
    explicit PlayerMallState(const nlohmann::json& config);

    std::vector<ItemMallCategory> itemMallCategories;
    float couponWaitSeconds = 3;
    int32_t waitingPurchases = 0;  // web purchases sent and not yet answered

    static PlayerMallState& Of(Player& player);
};

namespace Premium {

constexpr int64_t kRentalPackPrice = 100000000;
constexpr int32_t kBoxDays = 31;
constexpr size_t kCouponMaxLength = 64;

// --- command bodies (server) ---
void CmdCrackPremiumItem(Player& p, int32_t itemType);
void CmdCrackHalvexGlobeChest(Player& p);
void CmdCrackOldJeweleryCoupon(Player& p);
void CmdUnlockItem(Player& p, int32_t categoryIndex, int32_t itemIndex);
void CmdBuyPvPRentalPack(Player& p, int32_t pack);
void CmdEnterCoupon(Player& p, std::string coupon);

// --- client body ---
void TargetSetPremium(Player& p, int32_t premiumType, int32_t remainingTime);

// Binds the calls above and the "ItemMall" component (called by the items registration).
void Register();

}  // namespace Premium
