/*
 * Handles the reward commands: daily gifts, the wheel, coupons, the reference gift, the lottery
 * and level gifts. A command that changes the bag works on a GoodsTransfer::Side, then hands it to
 * Grant together with the SQL that records the claim, so bag and claim are committed together.
 * Checks made earlier mostly pick the message; the claim statement decides between two
 * simultaneous requests. Wheel wins and lottery entries are first stored as pending rows, which
 * later visits or LotteryRetry settle. Web replies arrive later, so their callbacks look the
 * player up again. RegisterRewardsFeature binds it all to the player commands and entity hooks.
 */
#include "events/rewards/rewards.h"

#include "events/rewards/lottery_panel.h"
#include "events/rewards/reward_panels.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "chat/chat.h"
#include "entities/entity_services.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "events/event_gifts.h"
#include "foundation/dil.h"
#include "foundation/item.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "platform/engine/dates.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "server/web_api/web_api.h"
#include "social/web_identity.h"
#include "trade/goods_transfer.h"

namespace Rewards {

namespace {

using C = PlayerComp;

// The claim statement lost to another map server (or a second click): the grant's answer.
struct AlreadyTaken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The key may carry an argument after a space, as in "need_rank_point_for_this_gift 500". Without
// player scripts the message is dropped.
void Popup(Player& p, const std::string& key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

// Does nothing while no chat hook is installed.
void ItemLog(Player& p, int32_t kind, const std::string& text) {
    if (auto& f = EntityHooks::Current().ChatTargetAddLog) f(p, kind, text, "");
}

const ServerSettings& Settings() { return ItemServices::Settings(); }

// A gift item as the tables describe it: its own instance id, the expiry days (0 none unless
// the caller wants the daily table's "always"), the trade lock.
std::optional<Item> MakeGift(const std::string& name, int32_t days, bool untradable, int32_t arti = 0) {
    const ScriptableItem& def = ScriptableItem::GetItem(name);
    // GetItem returns a reference even for an unknown name, so a miss only shows as a definition
    // with another name.
    if (def.name != name) {
        Log::Warning("gift names no item definition: " + name);
        return std::nullopt;
    }
    Item item(def);
    // Each gift gets an id of its own, so two gifts of the same definition can be told apart.
    item.IdentifyID = Utils::RandomIdenfier(7);
    if (days != 0) item.lastTime = Dates::FormatLocal(Dates::AddDays(Dates::Now(), days));
    if (untradable) item.cantTradable = 1;
    // An upgrade level is kept only for equipment. On a potion the value from the table is
    // ignored.
    if (arti > 0 && dynamic_cast<const EquipmentItem*>(&def)) item.arti = arti;
    return item;
}

// Runs one grant: the claim statements and the new bag in one transaction, then the bag on
// the player. The loser of a claim gets `takenKey`; any other failure changes nothing.
bool Grant(Player& p, const GoodsTransfer::Side& side, const std::function<void()>& claim, const std::string& takenKey) {
    // Carries the reason out of the callback, because CommitOne reports a lost claim and a
    // database failure alike as a fault text. It is told apart by being non-empty, so AlreadyTaken
    // must be thrown with a text.
    std::string takenText;
    std::string fault = GoodsTransfer::CommitOne(side, p.channel, [&] {
        try {
            claim();
        } catch (const AlreadyTaken& e) {
            takenText = e.what();
            // Rethrown so that CommitOne sees the failure and does not commit the bag.
            throw;
        }
    });
    if (fault.empty()) return true;
    if (!takenText.empty()) {
        // With an empty key the loser hears nothing from here. The wheel, reference and lottery
        // grants use that where silence is wanted or the caller answers itself.
        if (!takenKey.empty()) Popup(p, takenKey);
    } else {
        // Nothing was written: the claim stays open for a later try.
        Log::Error("reward for " + p.entityName() + " not granted: " + fault);
        Popup(p, "try_again_later");
    }
    return false;
}

// Returns the number of rows changed. The claims compare it with 1 to learn whether they won.
int64_t Exec(std::string_view sql, const sql::Params& args) { return Database::Connection().ExecuteNonQuery(sql, args); }

// An insert whose unique key another server already holds is a lost claim; any other
// failure of the statement is a failure, not a claim of someone else.
void InsertClaim(std::string_view sql, const sql::Params& args) {
    // The conflict clause is appended to the text, so the statement passed in must end with its
    // VALUES list. A conflict then changes 0 rows and becomes AlreadyTaken, while other SQL errors
    // keep their own exception.
    if (Exec(std::string(sql) + " ON CONFLICT DO NOTHING", args) != 1) throw AlreadyTaken("claimed elsewhere");
}

// Called inside the claim callbacks after the claim statement, so a lost claim leaves no log line.
void Audit(Player& p, const std::string& way, const std::string& itemId, int64_t amount) {
    Database::InsertLog(p.entityName(), "", way, itemId, "", amount);
}

// The coupon commands keep their own pace, apart from the invitations' wait and from each
// other: the panel's preview followed at once by the use is the normal road.
struct CouponPacing : Component {
    double nextLookup = 0, nextUse = 0;
};

// Returns true when the command must stop. The member pointer picks which of the two waits
// applies, and the component is created on the player's first coupon command.
bool Throttled(Player& p, double CouponPacing::*next) {
    auto* pacing = p.GetComponent<CouponPacing>();
    if (!pacing) pacing = &p.sceneObject().AddComponent<CouponPacing>();
    const double now = Time::timeAsDouble();
    if (now < pacing->*next) {
        Popup(p, "wait_3_seconds");
        return true;
    }
    // The wait is set only when a command passes, so clicking during the wait does not lengthen
    // it.
    pacing->*next = now + kCouponWaitSeconds;
    return false;
}

}  // namespace

// The local calendar day as text. It is stored as lastDay, compared as a string and parsed again
// by DaysSince, so the three must share format and zone.
std::string Today() { return Dates::Format(Dates::Now(), Dates::kDay, Dates::Zone::Local); }

// Empty when the stored text cannot be read as a day. The daily commands turn that into 3, the
// first value at which a new cycle may begin, so a damaged record does not lock the account out.
std::optional<int64_t> DaysSince(const std::string& day) {
    std::optional<Dates::Time> then = Dates::Parse(day, Dates::kDay, Dates::Zone::Local);
    if (!then) return std::nullopt;
    return Dates::WholeDays(*then, Dates::Now());
}

// --- daily gifts ---

std::string DailyRewardText() {
    // Walks the stages from 0 and ends at the first gap: with stages 0, 1 and 3 in the table the
    // client is sent only 0 and 1.
    std::string out;
    const auto& table = Settings().DailyRewards;
    for (int32_t s = 0; table.count(s); ++s) {
        const DailyReward& r = table.at(s);
        out += r.GiftItem + "," + std::to_string(r.Amount) + "," + std::to_string(r.Time) + "|";
    }
    return out;
}

void CmdRequestDailyRewards(Player& p) {
    std::optional<std::string> last = Database::LastDayForDailyRewards(p.account);
    // An account with no record is sent 1 day, which the panel shows as a first gift ready to
    // take.
    int32_t totalDays = 1;
    if (last) totalDays = static_cast<int32_t>(DaysSince(*last).value_or(3));
    PlayerCalls::Send(p, C::PlayerScripts, "TargetResponseDailyRewardsReq", DailyRewardText(), totalDays,
                      Database::LastStageForDailyRewards(p.account));
    // Attached here as well as in CmdEnterLottery, so entries left pending by an earlier visit are
    // sent again without a new one being made. The check keeps it to one per player.
    if (!p.GetComponent<LotteryRetry>()) p.sceneObject().AddComponent<LotteryRetry>();
}

// The client names the stage s; a is the last stage claimed and d the days since. With a = 1,
// stage 2 is granted at d = 1, missed at d = 2, and from d = 3 only stage 0 is open. The checks
// choose the message; the statement in Grant makes the claim.
void CmdTakeDailyGiftRequest(Player& p, int32_t s) {
    const std::string today = Today();
    std::optional<std::string> last = Database::LastDayForDailyRewards(p.account);
    const int32_t a = Database::LastStageForDailyRewards(p.account);
    const int64_t d = last ? DaysSince(*last).value_or(3) : 0;
    if (last && *last == today) return Popup(p, "you_already_take_your_gift_today");
    bool insert = false;
    if (!last) {
        // A first claim has to be stage 0, which is why the INSERT below can write stage 0 as a
        // constant.
        if (s != 0) return Popup(p, "still_have_time_for_take_this_gift");
        insert = true;
    } else if (s == a + 1) {
        if (d == 2) return Popup(p, "you_missed_this_award");
        if (d >= 3) return Popup(p, "still_have_time_for_take_this_gift");
        // Reached when lastDay is not today and yet no whole day has passed, for example a stored
        // day in the future.
        if (d <= 0) return;
    } else if (s > a + 1) {
        return Popup(p, "still_have_time_for_take_this_gift");
    } else if (s != 0) {
        return Popup(p, d >= 3 ? "still_have_time_for_take_this_gift" : "you_already_take_this_gift");
    } else if (d <= 2) {
        // Stage 0 again needs three days. After the last stage of the table the next number has no
        // row, so the player also waits here until the cycle reopens.
        return Popup(p, "you_already_take_this_gift");
    }
    auto row = Settings().DailyRewards.find(s);
    // Covers a stage past the end of the table, which passes the checks above when the previous
    // one was the last.
    if (row == Settings().DailyRewards.end()) return;
    const DailyReward& r = row->second;
    if (p.nationalPointMounthly < r.needNp) return Popup(p, "need_rank_point_for_this_gift " + std::to_string(r.needNp));
    // 0 days means no expiry here, as for the wheel and coupons.
    std::optional<Item> item = MakeGift(r.GiftItem, r.Time, r.tradable == 0);
    if (!item) return;
    GoodsTransfer::Side side = GoodsTransfer::Current(p);
    if (!GoodsTransfer::AddToBag(side.bag, *item, r.Amount)) return Popup(p, "inventory_full");
    // The old day and stage go into the UPDATE's WHERE clause. If another request has claimed
    // since they were read, no row matches and the grant is rolled back as AlreadyTaken.
    const std::string old = last.value_or("");
    bool ok = Grant(p, side, [&] {
        if (insert) {
            InsertClaim("INSERT INTO DAILY_REWARDS_ENTERANCE (account, lastDay, stage) VALUES (@a, @d, 0)",
                        {{"@a", p.account}, {"@d", today}});
        } else if (Exec("UPDATE DAILY_REWARDS_ENTERANCE SET lastDay=@d, stage=@s WHERE account=@a AND lastDay=@old AND stage=@olds",
                        {{"@d", today}, {"@s", s}, {"@a", p.account}, {"@old", old}, {"@olds", a}}) != 1) {
            throw AlreadyTaken("daily gift claimed elsewhere");
        }
    }, "you_already_take_your_gift_today");
    if (!ok) return;
    Popup(p, "succesfully_take_your_gift");
    PlayerCalls::Send(p, C::PlayerScripts, "TargetChangeDailyGiftsStatus", s, int32_t{1});
}

// --- the wheel ---

Spin DrawSpin() {
    // Each of the twelve segments covers 30 degrees. With k = 1, 3 turns and offset 52, stop is
    // 1132 and middle 1125, so both angles lie in the same segment and only k decides the gift.
    Spin s;
    s.k = Random::Range(0, 12);
    const int32_t turns = Random::Range(3, 5), offset = Random::Range(30 * s.k, 30 * s.k + 30);
    s.stop = turns * 360 + offset;
    s.middle = turns * 360 + 30 * s.k + 15;
    return s;
}

std::string WheelGiftText() {
    std::string out;
    const auto& table = Settings().SpinningWheelGifts;
    for (int32_t k = 0; k < 12; ++k) {
        auto it = table.find(k);
        if (it == table.end()) continue;
        out += it->second.GiftItem + "," + std::to_string(it->second.Amount) + "," + std::to_string(it->second.Time) + "|";
    }
    return out;
}

namespace {

// Segment 0 is a real win, so having none is told by an empty optional and not by a number.
std::optional<int32_t> PendingSegment(const std::string& account) {
    auto v = Database::ExecuteScalar("SELECT segment FROM SPINNING_WHEEL_PENDING WHERE account=@a", {{"@a", account}});
    if (!v || v->IsNull()) return std::nullopt;
    return v->AsInt32();
}

// Gives the stored segment once; false when it stays pending (no room) or was claimed elsewhere.
bool ClaimSegment(Player& p, int32_t k) {
    auto it = Settings().SpinningWheelGifts.find(k);
    std::optional<Item> item;
    // When the segment has no table row or names an unknown item, item stays empty. The pending
    // row is still removed below with the bag unchanged, so it cannot hold up later spins.
    if (it != Settings().SpinningWheelGifts.end()) item = MakeGift(it->second.GiftItem, it->second.Time, it->second.tradable == 0);
    GoodsTransfer::Side side = GoodsTransfer::Current(p);
    if (item && !GoodsTransfer::AddToBag(side.bag, *item, it->second.Amount)) {
        Popup(p, "dont_have_enough_space");
        return false;
    }
    bool ok = Grant(p, side, [&] {
        // Deleting the row is the claim: of two requests for the same win only one removes it, and
        // the other changes 0 rows and gives nothing.
        if (Exec("DELETE FROM SPINNING_WHEEL_PENDING WHERE account=@a AND segment=@k", {{"@a", p.account}, {"@k", k}}) != 1)
            throw AlreadyTaken("segment claimed elsewhere");
        Audit(p, "SPIN GIFT OK", "", k);
    }, "");
    if (!ok) return false;
    // Back to -1, no win outstanding; CmdCarkifelekRequestSpin sets it to the drawn segment.
    if (p.scripts) p.scripts->SpinGelecekSayi = -1;
    if (it != Settings().SpinningWheelGifts.end()) ItemLog(p, 0, it->second.GiftItem);
    PlayerCalls::Send(p, C::PlayerScripts, "TargetSpinningWheelGiftClaimed", k);
    return true;
}

// A refused spin also has to free the client's wheel, which locks itself when it sends the
// request.
void Release(Player& p, const char* key) {
    Popup(p, key);
    PlayerCalls::Send(p, C::PlayerScripts, "TargetSpinningWheelRelease");
}

}  // namespace

void CmdRequestSpinningWheelRewards(Player& p) {
    // A segment won and never claimed (disconnect, crash) is paid now.
    if (std::optional<int32_t> k = PendingSegment(p.account)) ClaimSegment(p, *k);
    PlayerCalls::Send(p, C::PlayerScripts, "TargetResponseSpinningWheelRewardsReq", WheelGiftText());
}

void CmdCarkifelekRequestSpin(Player& p, int32_t type) {
    if (!p.scripts) return;
    p.scripts->SpinType = type;
    if (!p.scripts->CanInventoryAddItem(1)) return Release(p, "dont_have_enough_space");
    if (type != 1) return;
    // An unpaid win is settled before a new spin, since an account keeps one pending segment and
    // the new one would replace it.
    if (std::optional<int32_t> k = PendingSegment(p.account)) {
        if (!ClaimSegment(p, *k)) return Release(p, "dont_have_enough_space");
        // Paying the old win may have used the last free place, so room is checked a second time.
        if (!p.scripts->CanInventoryAddItem(1)) return Release(p, "dont_have_enough_space");
    }
    // A true answer refuses the spin. Two requests that both get past this are separated by the
    // insert into SPINNING_WHEEL_FREE_ENTERANCE below.
    if (Database::isPlayerHaveFreeSpinningWheel(p.account)) return Release(p, "dont_have_free_spin");
    if (p.InventoryCountWithName(kWheelSymbol) < kWheelSymbols)
        return Release(p, "dont_have_enough_item gorev_AverdGahSymbol");
    GoodsTransfer::Side side = GoodsTransfer::Current(p);
    int32_t left = kWheelSymbols;
    // Collects the symbols across stacks. If 5 were needed from stacks of 3 and 4, the first would
    // drop to 0 and the second to 2. Only the side's bag changes here; the player sees it after
    // Grant succeeds.
    for (ItemSlot& s : side.bag) {
        if (left == 0) break;
        if (s.amount <= 0 || s.item.name() != kWheelSymbol) continue;
        const int32_t take = std::min(left, s.amount);
        s.amount -= take;
        left -= take;
    }
    // The bag on the side must itself hold enough symbols, whatever the count above said;
    // otherwise the spin ends before anything is written.
    if (left != 0) return Release(p, "dont_have_enough_item gorev_AverdGahSymbol");
    const Spin spin = DrawSpin();
    const int32_t k = spin.k;
    // The price, the used spin and the drawn segment are stored in one transaction, before the
    // client hears of the result. A player who disconnects while the wheel turns is paid from the
    // pending row later.
    bool ok = Grant(p, side, [&] {
        // Comes first because it throws when the spin is already used, before the pending row is
        // touched.
        InsertClaim("INSERT INTO SPINNING_WHEEL_FREE_ENTERANCE (account) VALUES (@a)", {{"@a", p.account}});
        Exec("DELETE FROM SPINNING_WHEEL_PENDING WHERE account=@a", {{"@a", p.account}});
        Exec("INSERT INTO SPINNING_WHEEL_PENDING (account, segment) VALUES (@a, @k)", {{"@a", p.account}, {"@k", k}});
        Audit(p, "SPIN REQUEST", std::to_string(k), 1);
    }, "dont_have_free_spin");
    if (!ok) {
        // Grant has already shown the reason, so only the wheel is released, without a second
        // message.
        PlayerCalls::Send(p, C::PlayerScripts, "TargetSpinningWheelRelease");
        return;
    }
    p.scripts->SpinGelecekSayi = k;
    PlayerCalls::Send(p, C::PlayerScripts, "TargetSpinSpinningWheel", k, spin.stop, spin.middle);
}

// The client sends no segment. What is paid is the one stored at the draw, and with nothing
// pending the request is ignored.
void CmdCarkifelekRequestItem(Player& p) {
    std::optional<int32_t> k = PendingSegment(p.account);
    if (!k) return;
    ClaimSegment(p, *k);
}

// --- coupons ---

namespace {
// A code may list several sets, and only the first counts. Lookup and use both go through here, so
// the preview shows the set that is given.
std::optional<std::string> FirstSet(const std::string& coupon) {
    std::optional<std::vector<std::string>> sets = Database::CouponCodeLookup(coupon);
    if (!sets || sets->empty()) return std::nullopt;
    return sets->front();
}
}  // namespace

void CmdLookupCoupon(Player& p, const std::string& coupon) {
    // Checked before the wait, so an overlong code does not use up the player's next try.
    if (coupon.size() > kMaxCouponLength) return Popup(p, "there_is_no_coupon_like_this");
    if (Throttled(p, &CouponPacing::nextLookup)) return;
    std::optional<std::string> set = FirstSet(coupon);
    if (!set) return Popup(p, "there_is_no_coupon_like_this");
    std::string text;
    // The text grows and is sent after each row, so the last message holds the whole set and the
    // client must replace its list each time. A set without rows sends nothing.
    for (const ItemSetItem& r : Database::GetItemSet(*set)) {
        text += r.ItemName + "," + std::to_string(r.Amount) + "," + std::to_string(r.Arti) + "," + std::to_string(r.Duration) + "|";
        PlayerCalls::Send(p, C::PlayerScripts, "TargetLookupCouponResponse", text);
    }
}

void CmdUseCoupon(Player& p, const std::string& coupon) {
    if (coupon.size() > kMaxCouponLength) return Popup(p, "there_is_no_coupon_like_this");
    if (Throttled(p, &CouponPacing::nextUse)) return;
    // An early answer for the usual case. Two uses at the same moment can both pass it, and then
    // the insert into GIFT_CODES_USED lets one through.
    if (Database::CouponCodeIsUsed(coupon, p.account)) return Popup(p, "this_coupon_used");
    std::optional<std::string> set = FirstSet(coupon);
    if (!set) return Popup(p, "there_is_no_coupon_like_this");
    const std::vector<ItemSetItem> rows = Database::GetItemSet(*set);
    GoodsTransfer::Side side = GoodsTransfer::Current(p);
    std::vector<std::string> given;
    for (const ItemSetItem& r : rows) {
        // Here anything but 1 locks the item, while the daily and wheel tables lock only on 0: a
        // value of 2 is locked from a coupon and tradable from the others.
        std::optional<Item> item = MakeGift(r.ItemName, r.Duration, r.Tradable != 1, r.Arti);
        if (!item) continue;
        // The whole set must fit before anything is recorded.
        if (!GoodsTransfer::AddToBag(side.bag, *item, r.Amount)) return Popup(p, "you_dont_have_enough_space");
        // Names are collected now and logged only after Grant, so a failed redemption leaves no
        // item lines in the log.
        given.push_back(r.ItemName);
    }
    bool ok = Grant(p, side, [&] {
        InsertClaim("INSERT INTO GIFT_CODES_USED (claimedBy, giftCode) VALUES (@a, @c)", {{"@a", p.account}, {"@c", coupon}});
        Audit(p, "COUPON_USED", coupon, 0);
    }, "this_coupon_used");
    if (!ok) return;
    for (const std::string& name : given) ItemLog(p, 0, name);
    Popup(p, "succesfully_redeem_coupon");
}

// --- reference gift ---

namespace {
// Accounts whose question to the web API is still open, shared by all players of this process.
std::set<std::string>& ReferenceChecks() {
    static std::set<std::string> inFlight;
    return inFlight;
}
}  // namespace

void CmdTakeReferenceGift(Player& p) {
    // One question in flight per account; the web API is asked for this player's own account.
    const std::string account = p.account, name = p.entityName();
    // insert reports false when the account is already waiting, so repeated clicks cause one web
    // request.
    if (account.empty() || !ReferenceChecks().insert(account).second) return;
    WebForm form;
    form.AddField("username", account);
    // Captures the name and account as copies, since the player may have left before the reply
    // comes.
    ServerWebApi::Post("/isThereAnyReferenceGift.php", std::move(form), [account, name](bool ok, const std::string& reply) {
        // Comes before any return, so that the account can ask again whatever the reply was.
        ReferenceChecks().erase(account);
        if (!ok || reply.find("{YES}") == std::string::npos) return;
        Player* q = Player::FindOnline(name);
        // The name is looked up anew, and the account must still match the one the web API was
        // asked about.
        if (!q || q->account != account) return;
        std::optional<Item> item = MakeGift(kReferenceGift, 0, false);
        if (!item) return;
        GoodsTransfer::Side side = GoodsTransfer::Current(*q);
        // Nothing has been recorded yet, so the player can make room and ask again.
        if (!GoodsTransfer::AddToBag(side.bag, *item, 1)) return Popup(*q, "inventory_full");
        bool granted = Grant(*q, side, [&] {
            // The row is what makes the gift a single one per account. A repeated claim ends
            // silently, as the key passed to Grant is empty.
            InsertClaim("INSERT INTO REFERENCE_GIFTS_CLAIMED (account, claimedAt) VALUES (@a, @t)",
                        {{"@a", account}, {"@t", Dates::SortableUtc(Dates::Now())}});
        }, "");
        if (granted) ItemLog(*q, 0, kReferenceGift);
    });
}

// Works for the local player and gives nothing itself. A "{YES}" only leads to the command, and
// the server then asks the web API again for the account it knows.
void TakeReferenceGift(Player& local) {
    std::string account;
    try {
        account = EncryptedPrefs::GetString("username");
    } catch (const std::exception& e) {
        Log::Warning(std::string("reference gift: ") + e.what());
        return;
    }
    WebForm form;
    form.AddField("username", account);
    // The reply may come after the player object is gone, so the callback holds a handle and tests
    // it.
    Handle<Player> me(&local);
    WebApi::Post("/isThereAnyReferenceGift.php", std::move(form), [me](bool ok, const std::string& reply) {
        Player* p = me.Get();
        if (!ok || !p) return;
        if (reply.find("{YES}") != std::string::npos) {
            PlayerCalls::SendCommand(*p, C::PlayerScripts, "CmdTakeReferenceGift");
        } else if (Chat* chat = Chat::Of(*p)) {
            chat->AddLogOnlyMessage(PlayerScripts::AddLogGUIText(Dil::Get("no_reference_gift"), 1));
        }
    });
}

// --- lottery ---

namespace {

// Request ids posted and not yet answered. LotteryRetry runs on a timer, and without this set a
// slow answer would be posted a second time.
std::set<std::string>& LotteryInFlight() {
    static std::set<std::string> ids;
    return ids;
}

// Settles one answered entry. The reply "ok" drops the pending row, the ticket being already
// spent; any other reply removes the row and returns the ticket in one transaction.
void FinishLottery(const std::string& name, const std::string& requestId, const std::string& reply) {
    Player* p = Player::FindOnline(name);
    if (!p) return;  // finished at the character's next visit
    if (reply == "ok") {
        Exec("DELETE FROM LOTTERY_PENDING WHERE requestId=@r", {{"@r", requestId}});
        Popup(*p, "succesfully_lottery_join");
        return;
    }
    std::optional<Item> ticket = MakeGift(kLotteryTicket, 0, false);
    GoodsTransfer::Side side = GoodsTransfer::Current(*p);
    if (ticket && !GoodsTransfer::AddToBag(side.bag, *ticket, 1)) {
        // No room for the ticket now: the entry stays pending and is asked again later.
        Popup(*p, "inventory_full");
        return;
    }
    bool ok = Grant(*p, side, [&] {
        // Tied to the returned ticket: if the row is already gone, the grant fails and no second
        // ticket is given.
        if (Exec("DELETE FROM LOTTERY_PENDING WHERE requestId=@r", {{"@r", requestId}}) != 1)
            throw AlreadyTaken("lottery entry settled elsewhere");
    }, "");
    if (ok) Popup(*p, "failed_lottery_join");
}

void PostEntry(const std::string& name, const std::string& account, const std::string& drawId, const std::string& requestId) {
    // A resend uses the stored requestId again, so an id that is still waiting for its answer is
    // skipped here.
    if (!LotteryInFlight().insert(requestId).second) return;
    WebForm form;
    form.AddField("lotteryId", drawId);
    form.AddField("username", account);
    form.AddField("requestId", requestId);
    ServerWebApi::Post("/enterLottery.php", std::move(form), [name, requestId](bool ok, const std::string& reply) {
        LotteryInFlight().erase(requestId);
        // A transport error keeps the entry pending; it is sent again later.
        if (ok) FinishLottery(name, requestId, reply);
    });
}

}  // namespace

void CmdEnterLottery(Player& p, const std::string& drawId) {
    if (drawId.empty() || drawId.size() > kMaxDrawIdLength) return Popup(p, "failed_lottery_join");
    if (p.InventoryCountWithName(kLotteryTicket) < 1) return Popup(p, "failed_lottery_join");
    GoodsTransfer::Side side = GoodsTransfer::Current(p);
    // Takes a single ticket from the first stack that has one, on the side's bag only.
    for (ItemSlot& s : side.bag)
        if (s.amount > 0 && s.item.name() == kLotteryTicket) {
            s.amount -= 1;
            break;
        }
    const std::string requestId = Utils::RandomIdenfier(7) + Utils::RandomIdenfier(7) + Utils::RandomIdenfier(7);
    // The ticket is spent and the pending row written together, before the web API is called. If
    // the server stops in between, the row remains and ResendPendingLottery sends it later.
    bool ok = Grant(p, side, [&] {
        Exec("INSERT INTO LOTTERY_PENDING (requestId, account, characterName, drawId) VALUES (@r, @a, @c, @d)",
             {{"@r", requestId}, {"@a", p.account}, {"@c", p.entityName()}, {"@d", drawId}});
    }, "");
    if (!ok) return Popup(p, "failed_lottery_join");
    // A player who has not opened the daily gifts may lack the retry component, so it is ensured
    // here too.
    if (!p.GetComponent<LotteryRetry>()) p.sceneObject().AddComponent<LotteryRetry>();
    PostEntry(p.entityName(), p.account, drawId, requestId);
}

// Matches character and account, because FinishLottery finds the player by character name and
// returns the ticket to that bag.
void ResendPendingLottery(Player& p) {
    // Column 0 is the requestId and column 1 the drawId, while PostEntry takes the draw first, so
    // the two are passed in reverse order.
    for (const sql::Row& r : Database::ExecuteReader(
             "SELECT requestId, drawId FROM LOTTERY_PENDING WHERE characterName=@c AND account=@a",
             {{"@c", p.entityName()}, {"@a", p.account}}))
        PostEntry(p.entityName(), p.account, r.at(1).AsText(), r.at(0).AsText());
}

}  // namespace Rewards

// --- level gifts ---

LevelGiftEditor::LevelGiftEditor(const nlohmann::json& j) {
    // Without a "levelUpGifts" array the list stays empty and no level gives a gift.
    if (!j.contains("levelUpGifts") || !j["levelUpGifts"].is_array()) return;
    for (const nlohmann::json& r : j["levelUpGifts"]) {
        GiftByLevels g;
        g.level = Json::GetInt(r, "level");
        std::vector<std::string> names = Json::GetStrings(r, "gift");
        // Indexed by class: a record without four packs would be read past its end.
        if (names.size() != 4) {
            Log::Warning("level gift of level " + std::to_string(g.level) + " skipped: it needs four packs");
            continue;
        }
        bool ok = true;
        // Goes through all four packs even after a miss. The pointers stored for unknown names are
        // dropped with the whole record below.
        for (size_t i = 0; i < 4; ++i) {
            const ScriptableItem& def = ScriptableItem::GetItem(names[i]);
            if (def.name != names[i]) ok = false;
            g.gift[i] = &def;
        }
        if (!ok) {
            Log::Warning("level gift of level " + std::to_string(g.level) + " skipped: unknown pack");
            continue;
        }
        levelUpGifts.push_back(g);
    }
}

// Several records may share a level; their packs are returned in the order of the settings, one
// array of four per record.
std::vector<std::array<const ScriptableItem*, 4>> LevelGiftEditor::GiftsFor(int32_t level) const {
    std::vector<std::array<const ScriptableItem*, 4>> out;
    for (const GiftByLevels& g : levelUpGifts)
        if (g.level == level) out.push_back(g.gift);
    return out;
}

// Null when the scene has no object with the tag or the object lacks the component; the LevelGifts
// hook then answers with an empty list.
LevelGiftEditor* LevelGiftEditor::Find() {
    SceneObject* o = Scene::FindWithTag("DropChancesManager");
    return o ? o->GetComponent<LevelGiftEditor>() : nullptr;
}

void LotteryRetry::Start() {
    // Asks again for as long as rows remain pending, which also covers entries refused for a full
    // bag.
    Repeat(1.0f, Rewards::kLotteryRetrySeconds, [this] {
        if (Player* p = GetComponent<Player>()) Rewards::ResendPendingLottery(*p);
    }, "ResendPendingLottery");
}

void RegisterRewardsFeature() {
    // A second call must not register the component types again. One name is enough to test, as
    // both are registered together.
    if (!Scene::IsRegistered("LevelGiftEditor")) {
        Scene::RegisterComponent<LevelGiftEditor>("LevelGiftEditor");
        Scene::RegisterComponent<LotteryRetry>("LotteryRetry");
    }
    // The editor is looked up at each call and not kept, so the hook does not depend on the scene
    // being loaded when the feature is registered.
    EntityHooks::Current().LevelGifts = [](int32_t level) {
        LevelGiftEditor* e = LevelGiftEditor::Find();
        return e ? e->GiftsFor(level) : std::vector<std::array<const ScriptableItem*, 4>>{};
    };
    // A level gift that finds the bag full waits in the auction house as the character's gift.
    EntityHooks::Current().ListAnItemOnTradingShack = [](const std::string& code, const std::string&, int64_t, int64_t,
                                                         Player& p) {
        EventGifts::ListGiftRow(code, p.entityName(), p.account, "level");
    };
    using C = PlayerComp;
    PlayerCalls::Command(C::PlayerScripts, "CmdRequestDailyRewards", &Rewards::CmdRequestDailyRewards);
    PlayerCalls::Command(C::PlayerScripts, "CmdTakeDailyGiftRequest", &Rewards::CmdTakeDailyGiftRequest);
    PlayerCalls::Command(C::PlayerScripts, "CmdRequestSpinningWheelRewards", &Rewards::CmdRequestSpinningWheelRewards);
    PlayerCalls::Command(C::PlayerScripts, "CmdCarkifelekRequestSpin", &Rewards::CmdCarkifelekRequestSpin);
    PlayerCalls::Command(C::PlayerScripts, "CmdCarkifelekRequestItem", &Rewards::CmdCarkifelekRequestItem);
    // The lambda takes the string by value and passes it on to a handler that wants a const
    // reference. The plus sign turns it into a plain function pointer for Command.
    PlayerCalls::Command(C::PlayerScripts, "CmdLookupCoupon",
                         +[](Player& p, std::string c) { Rewards::CmdLookupCoupon(p, c); });
    PlayerCalls::Command(C::PlayerScripts, "CmdUseCoupon", +[](Player& p, std::string c) { Rewards::CmdUseCoupon(p, c); });
    PlayerCalls::Command(C::PlayerScripts, "CmdTakeReferenceGift", &Rewards::CmdTakeReferenceGift);
    PlayerCalls::Command(C::PlayerScripts, "CmdEnterLottery", +[](Player& p, std::string d) { Rewards::CmdEnterLottery(p, d); });
    // The panels register their own component types, which must be known before a scene that names
    // them is built.
    RegisterRewardPanels();
    RegisterLotteryPanel();
}
