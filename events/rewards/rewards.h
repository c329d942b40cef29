#pragma once
// Rewards that are paid exactly once: the daily gifts, the spinning wheel, coupons, the
// reference and level gifts and the lottery entry. Every grant writes its claim (a statement
// that only one map server can win) and the character's new bag in one transaction; the player
// changes in memory only after the commit.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class Player;
class ScriptableItem;

namespace Rewards {

constexpr int32_t kWheelSymbols = 50;
constexpr const char* kWheelSymbol = "gorev_AverdGahSymbol";
constexpr float kCouponWaitSeconds = 3.0f;
constexpr size_t kMaxCouponLength = 64;
constexpr size_t kMaxDrawIdLength = 64;
constexpr const char* kLotteryTicket = "gorev_lotteryTicket";
constexpr const char* kReferenceGift = "streamer_gift_pack";
constexpr float kLotteryRetrySeconds = 30.0f;

// The one date form of a claim day (the same text on every host) and the whole calendar days
// from that day to today; nullopt when the text is no date.
std::string Today();
std::optional<int64_t> DaysSince(const std::string& day);

// Daily gifts.
std::string DailyRewardText();
void CmdRequestDailyRewards(Player& p);
void CmdTakeDailyGiftRequest(Player& p, int32_t stage);

// The wheel: segment k of 12, the stop angle within it after 3 or 4 turns, and its middle.
struct Spin {
    int32_t k = 0, stop = 0, middle = 0;
};
Spin DrawSpin();
std::string WheelGiftText();
void CmdRequestSpinningWheelRewards(Player& p);
void CmdCarkifelekRequestSpin(Player& p, int32_t type);
void CmdCarkifelekRequestItem(Player& p);

// Coupons.
void CmdLookupCoupon(Player& p, const std::string& coupon);
void CmdUseCoupon(Player& p, const std::string& coupon);

// Reference gift (asks the web API) and the lottery entry (settled with the web API).
void CmdTakeReferenceGift(Player& p);
// Client: the NPC's reference-gift button. Asks the web API for the stored account; on a yes
// the server is asked to give the pack, else the log shows "no_reference_gift" in red.
void TakeReferenceGift(Player& local);
void CmdEnterLottery(Player& p, const std::string& drawId);
// Sends the pending lottery entries of this character again (after a transport error or a
// restart of the server that took the ticket).
void ResendPendingLottery(Player& p);

}  // namespace Rewards

// The level gifts of the scene, on the object tagged "DropChancesManager".
struct GiftByLevels {
    int32_t level = 0;
    std::array<const ScriptableItem*, 4> gift{};  // warrior, rogue, mage, priest
};

class LevelGiftEditor : public Component {
public:
    LevelGiftEditor() = default;
    // "levelUpGifts": [{"level": 10, "gift": [four item names]}]; a record without four packs
    // is skipped and logged.
    explicit LevelGiftEditor(const nlohmann::json& settings);
    std::vector<GiftByLevels> levelUpGifts;

    // The packs of the records of that level, in order.
    std::vector<std::array<const ScriptableItem*, 4>> GiftsFor(int32_t level) const;
    static LevelGiftEditor* Find();
};

// The character's lottery entries waiting for the web API, retried every 30 s.
class LotteryRetry : public Component {
public:
    void Start() override;
};

void RegisterRewardsFeature();
