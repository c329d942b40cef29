/*
 * Serves the reward features: daily rewards, the spinning wheel, item sets, crafting recipes, gift
 * codes, the symbol market and the dinar exchange settings. Catalogue tables are loaded into maps
 * that throw on a repeated key, while small per-account tables record what has been taken. Item
 * sets are the shared building block: recipes are resolved through them at load time, and gift
 * codes name them for the caller to resolve. Progress checks and the writes that follow them are
 * separate calls, so their order is up to the caller.
 */
#include "server/db/db_detail.h"

using namespace dbdetail;

std::map<std::int32_t, DailyReward> Database::GetDailyRewards() {
    std::map<std::int32_t, DailyReward> out;
    for (const sql::Row& r : ExecuteReader("SELECT gift, amount, stage,time, tradable, needNp FROM DAILY_REWARDS")) {
        // The braces fill DailyReward by position, and the stage in column 2 is left out because
        // it becomes the map key.
        DailyReward d{r.at(0).ToText(), r.at(1).AsInt32(), r.at(3).AsInt32(), r.at(4).AsInt32(), r.at(5).AsInt32()};
        std::int32_t stage = r.at(2).AsInt32();
        if (!out.emplace(stage, d).second) throw std::runtime_error("DAILY_REWARDS repeats stage " + std::to_string(stage));
    }
    return out;
}

std::optional<std::string> Database::LastDayForDailyRewards(const std::string& account) {
    return OptionalText(ExecuteScalar("SELECT lastDay FROM DAILY_REWARDS_ENTERANCE WHERE account = @account", {{"@account", account}}));
}

// An account without a row gives -1, which keeps it apart from stage 0, the value
// InsertDailyReward starts with.
std::int32_t Database::LastStageForDailyRewards(const std::string& account) {
    auto v = ExecuteScalar("SELECT stage FROM DAILY_REWARDS_ENTERANCE WHERE account = @account", {{"@account", account}});
    return v ? v->AsInt32() : -1;
}

// Meant for an account that has no row yet; later days go through UpdateDailyReward, which changes
// an existing row and adds none.
void Database::InsertDailyReward(const std::string& account, const std::string& time) {
    ExecuteNonQuery("INSERT INTO DAILY_REWARDS_ENTERANCE (account,lastDay,stage) VALUES (@account,@time,0)",
                    {{"@account", account}, {"@time", time}});
}

void Database::UpdateDailyReward(const std::string& account, const std::string& time, std::int32_t stage) {
    ExecuteNonQuery("UPDATE DAILY_REWARDS_ENTERANCE set lastDay = @time, stage = @stage WHERE account = @account",
                    {{"@time", time}, {"@stage", stage}, {"@account", account}});
}

std::map<std::int32_t, DailyReward> Database::GetSpinningWheelGifts() {
    std::map<std::int32_t, DailyReward> out;
    for (const sql::Row& r : ExecuteReader("SELECT item, amount, id,duration,tradable FROM SPINNING_WHEEL_GIFTS")) {
        DailyReward d{r.at(0).ToText(), r.at(1).AsInt32(), r.at(3).AsInt32(), r.at(4).AsInt32(), 0};
        // Wheel slots count from 0 while ids count from 1, so id 1 becomes slot 0. The error
        // message adds the 1 back to show the id as stored.
        std::int32_t slot = r.at(2).AsInt32() - 1;
        if (!out.emplace(slot, d).second) throw std::runtime_error("SPINNING_WHEEL_GIFTS repeats id " + std::to_string(slot + 1));
    }
    return out;
}

// The index is the table id, not the slot: slot 0 of GetSpinningWheelGifts is index 1 here. The
// last two fields are filled with 0, so tradable has to be taken from the full list. An unknown id
// gives an empty result.
std::optional<DailyReward> Database::GetSpinnigWheelGift(std::int32_t index) {
    std::optional<DailyReward> out;
    for (const sql::Row& r :
         ExecuteReader("SELECT item, amount, id,duration FROM SPINNING_WHEEL_GIFTS WHERE id = @id", {{"@id", index}}))
        out = DailyReward{r.at(0).ToText(), r.at(1).AsInt32(), r.at(3).AsInt32(), 0, 0};
    return out;
}

// True once SetDailySpinningWheel has stored a row for the account, and false again after
// ResetDailySpinningWheelSpins.
bool Database::isPlayerHaveFreeSpinningWheel(const std::string& account) {
    return !ExecuteReader("SELECT id FROM SPINNING_WHEEL_FREE_ENTERANCE where account=@account", {{"@account", account}}).empty();
}

void Database::SetDailySpinningWheel(const std::string& account) {
    ExecuteNonQuery("INSERT INTO SPINNING_WHEEL_FREE_ENTERANCE (account) VALUES (@account)", {{"@account", account}});
}

void Database::ResetDailySpinningWheelSpins() { ExecuteNonQuery("DELETE FROM SPINNING_WHEEL_FREE_ENTERANCE"); }

// The order by id matters, because GetCraftSets takes the first item of a set as the reward. An
// unknown set name gives an empty list, not an error.
std::vector<ItemSetItem> Database::GetItemSet(const std::string& ItemSet) {
    std::vector<ItemSetItem> out;
    for (const sql::Row& r : ExecuteReader(
             "SELECT item, amount, arti,duration,tradable FROM ITEM_SETS WHERE itemSet = @itemSet order by id", {{"@itemSet", ItemSet}}))
        out.push_back({r.at(0).ToText(), r.at(1).AsInt32(), r.at(2).AsInt32(), r.at(3).AsInt32(), r.at(4).AsInt32()});
    return out;
}

std::map<std::string, CraftSet> Database::GetCraftSets() {
    std::map<std::string, CraftSet> out;
    // All recipes are read before the item-set queries run.
    auto rows = ExecuteReader("SELECT craftName, rewardItemSet, gatherItemsSet,craftFee FROM SYSTEM_CRAFT");
    for (const sql::Row& r : rows) {
        std::string name = r.at(0).ToText();
        CraftSet c;
        auto reward = GetItemSet(r.at(1).ToText());
        if (reward.empty()) throw std::runtime_error("recipe " + name + " has an empty reward set");
        // A recipe yields one item, so any further rows of its reward set are ignored. The check
        // above is needed because front() on an empty vector is undefined.
        c.RewardItem = reward.front();
        // This set may be empty; only the reward set is checked.
        c.GatherItems = GetItemSet(r.at(2).ToText());
        c.CraftFee = WholeNumber(r.at(3));
        if (!out.emplace(name, std::move(c)).second) throw std::runtime_error("SYSTEM_CRAFT repeats " + name);
    }
    return out;
}

// One code can hand out several item sets, one per row. An empty result means the code does not
// exist.
std::optional<std::vector<std::string>> Database::CouponCodeLookup(const std::string& coupon) {
    auto rows = ExecuteReader("SELECT itemSet FROM GIFT_CODES WHERE giftCode = @giftCode order by id", {{"@giftCode", coupon}});
    if (rows.empty()) return std::nullopt;
    std::vector<std::string> out;
    for (const sql::Row& r : rows) out.push_back(r.at(0).AsText());
    return out;
}

// The account is part of the match, so a code claimed by one account still counts as unused for
// another. No value means unused; otherwise the ids of the claims are returned.
std::optional<std::vector<std::string>> Database::CouponCodeIsUsed(const std::string& coupon, const std::string& claimedBy) {
    auto rows = ExecuteReader("SELECT id FROM GIFT_CODES_USED WHERE giftCode = @giftCode and claimedBy = @claimedBy",
                              {{"@giftCode", coupon}, {"@claimedBy", claimedBy}});
    if (rows.empty()) return std::nullopt;
    std::vector<std::string> out;
    for (const sql::Row& r : rows) out.push_back(r.at(0).ToText());
    return out;
}

// Stores the pair that CouponCodeIsUsed looks for, so both calls need the same spelling of code
// and account.
void Database::SetCouponCodeUsed(const std::string& coupon, const std::string& account) {
    ExecuteNonQuery("INSERT INTO GIFT_CODES_USED (claimedBy, giftCode) values (@account, @giftCode)",
                    {{"@account", account}, {"@giftCode", coupon}});
}

// The ids are text keys, so the map sorts "10" before "2".
std::map<std::string, AverdGahSymbolMarketItem> Database::GetSymbolMarketItems() {
    std::map<std::string, AverdGahSymbolMarketItem> out;
    for (const sql::Row& r : ExecuteReader("SELECT id, item, amount, arti, duration, tradable, price FROM SYMBOL_MARKET")) {
        std::string id = r.at(0).ToText();
        AverdGahSymbolMarketItem m{r.at(1).ToText(), r.at(2).AsInt32(), r.at(3).AsInt32(), r.at(4).AsInt32(),
                                   r.at(5).AsInt32(), r.at(6).AsInt32()};
        if (!out.emplace(id, m).second) throw std::runtime_error("SYMBOL_MARKET repeats id " + id);
    }
    return out;
}

std::int32_t Database::GetDinarBorsaSetting(const std::string& setting) {
    return Single("SELECT value FROM DINAR_BORSA_SETTINGS WHERE setting = @setting", {{"@setting", setting}}).AsInt32();
}

std::optional<std::string> Database::GetDinarBorsaSettingString(const std::string& setting) {
    return OptionalText(ExecuteScalar("SELECT valueString FROM DINAR_BORSA_SETTINGS WHERE setting = @setting", {{"@setting", setting}}));
}

// Only the number changes; the valueString read by GetDinarBorsaSettingString stays as it was. A
// missing setting is not added.
void Database::SetDinarBorsaSetting(const std::string& setting, std::int32_t value) {
    ExecuteNonQuery("UPDATE DINAR_BORSA_SETTINGS set value=@value WHERE setting = @setting", {{"@value", value}, {"@setting", setting}});
}
