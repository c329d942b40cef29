/*
 * Fills one ServerSettings from the database and keeps it current while the server runs.
 * ChannelOpenCheck calls LookupIsChannelOpen on its interval; that reads the channel's open flag
 * and, when the channel asks for it, runs the whole SetCoefficient load again on the same object,
 * so the load has to be repeatable. The king treasury is a separate path: AddTax books income in
 * memory, SaveKingInfos moves it to the database, and GetKingInfos reads back treasuries, taxes
 * and king events. KingTax depends on that second path, as SetCoefficient does not fill Taxes.
 */
#include "server/db/server_settings.h"

#include <stdexcept>

#include "platform/engine/arith.h"
#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "server/db/database.h"
#include "server/db/database_characters.h"
#include "server/db/item_string.h"

namespace {
// Cuts a fractional value to an integer: a row of "80,9" gives 80.
std::int32_t IntSetting(const char* key) { return Arith::ToInt(Database::GetGlobalSettings(key)); }

// A start item string goes into every new character as its inventory text: one that the
// character load would refuse is dropped here, so that it never reaches a character row.
std::optional<std::string> StartItems(const char* key, const std::optional<std::string>& text) {
    // A missing row and an empty text pass through unchanged, so a caller can still tell nullopt
    // from an empty kit.
    if (!text || text->empty()) return text;
    try {
        // These vectors are thrown away: the two loads run only for the exceptions they raise.
        // Both get the same text, because one string carries the inventory and the equipment
        // entries.
        std::vector<ItemSlot> inventory, equipment;
        const CharacterLoadSizes sizes;
        ItemString::LoadInventory(inventory, sizes.inventory, *text);
        ItemString::LoadEquipment(equipment, sizes.equipment, *text);
    } catch (const std::exception& e) {
        Log::Error(std::string("the start items of the setting ") + key + " are refused (" + e.what() +
                   "); new characters get none");
        // Returning instead of rethrowing lets SetCoefficient go on with its later steps. The
        // empty string keeps a refused kit apart from a setting without a row, which is nullopt.
        return std::string();
    }
    return text;
}
}  // namespace

float ServerSettings::KingTax(std::int32_t nation) const {
    // Taxes stays empty until GetKingInfos has succeeded once; without this check the indexing
    // below would read past the end.
    if (Taxes.size() < 2) throw std::logic_error("king taxes are not loaded");
    return nation == 1 ? Taxes[0] : Taxes[1];
}

// Books a tenth of the amount for the nation and a two-hundredth for its king, in memory until
// SaveKingInfos. Both divisions drop their remainder per call: two calls of 150 add 30 for the
// nation and 0 for the king, while one call of 300 adds 30 and 1. A nation other than 1 is booked
// on the Ork side.
void ServerSettings::AddTax(std::int64_t miktar, std::int32_t nation) {
    if (nation == 1) {
        ElfNationCase += miktar / 10;
        ElfKingCase += miktar / 200;
    } else {
        OrkNationCase += miktar / 10;
        OrkKingCase += miktar / 200;
    }
}

bool SetCoefficient(ServerSettings& s, const SettingsContext& ctx) {
    try {
        // A list that is already set is kept, and it decides which pairs are read below.
        if (s.classes.empty()) s.classes = {"mage", "mageint", "priest", "asas", "archer", "warrior", "mob"};
        for (const std::string& a : s.classes) {
            // "mob" appears only as the second name of a pair: 6 first names times 7 second names
            // give 42 keys, such as "warriorXmob".
            if (a == "mob") continue;
            for (const std::string& b : s.classes) s.PlayerCoofients[a + "X" + b] = Database::GetCoefients(a, b);
        }
        // These rows hold percentages: 250 becomes the factor 2.5.
        s.GlobalEXP = Database::GetGlobalSettings("experience") / 100;
        s.GlobalNP = Database::GetGlobalSettings("nationalPoints") / 100;
        s.GlobalCoins = Database::GetGlobalSettings("coins") / 100;
        s.GlobalDrop = Database::GetGlobalSettings("drops") / 100;
        s.GlobalDamage = Database::GetGlobalSettings("damage") / 100;
        s.GlobalHealth = Database::GetGlobalSettings("health") / 100;
        s.GlobalMana = Database::GetGlobalSettings("mana") / 100;
        s.WarriorItems = StartItems("WarriorStart", Database::GetGlobalSettingsString("WarriorStart"));
        s.AsasItems = StartItems("AsasStart", Database::GetGlobalSettingsString("AsasStart"));
        s.PriestItems = StartItems("PriestStart", Database::GetGlobalSettingsString("PriestStart"));
        s.MageItems = StartItems("MageStart", Database::GetGlobalSettingsString("MageStart"));
        // The position is the meaning here, in the order of the keys below. StartItems yields an
        // entry even for a missing row, so the later ones do not shift.
        s.ItemsForGloryArena.clear();
        for (const char* key : {"AOG_WarriorStart", "AOG_RogueStart", "AOG_PriestStart", "AOG_MageStart"})
            s.ItemsForGloryArena.push_back(StartItems(key, Database::GetEventSettingsString(key)));
        s.MaxLevelForArenaOfGlory = IntSetting("MaxLevelAOG");
        s.CursedValleySealProbability = IntSetting("CursedValleySealProbability");
        s.BloodySkullProbability = IntSetting("BloodySkullProbability");
        s.BloodySkullProbabilityPvP = IntSetting("BloodySkullProbabilityPvP");
        s.IsOnePlusOneActive = Database::GetEventIsActive("ONEPLUS");
        // The filler at 0 makes the index equal the nation number that KingName looks up. Without
        // the clear, a reload would append behind the old names and KingName would go on returning
        // those.
        s.KING.clear();
        s.KING.push_back(std::string("BOS"));
        s.KING.push_back(Database::KING(1));
        s.KING.push_back(Database::KING(2));
        s.MaxLevel = IntSetting("MaxLevel");
        s.MaxItemUpgradeLevel = IntSetting("MaxItemUpgradeLevel");
        s.MaxOnePlusLevel = IntSetting("MaxOnePlusLevel");
        s.MaxItemLevelFromDrop = IntSetting("MaxItemLevelFromDrop");
        s.ExpForLevel = Database::ExpsForLevel();
        s.SkillsTable = Database::GetSkillsDB();
        s.QuestsTable = Database::GetQuests();
        // The old triggers go before the new ones are scheduled; otherwise a reload would leave
        // both sets in place.
        if (ctx.scheduleEvent) {
            if (ctx.clearEvents) ctx.clearEvents();
            for (const GameEvent& e : Database::GetEventTriggers(ctx.channel(), ctx.sceneName)) ctx.scheduleEvent(e);
        }
        s.TradingShackActive = IntSetting("TradingShackActive");
        s.TradeActive = IntSetting("TradeActive");
        s.MerchantActive = IntSetting("MerchantActive");
        s.OfflineMerchantActive = IntSetting("OfflineMerchantActive");
        s.CursedValleyActive = IntSetting("CursedValleyActive");
        s.PathOfTruthActive = IntSetting("PathOfTruthActive");
        s.ClanDungeonActive = IntSetting("ClanDungeonActive");
        s.GlobalChatActive = IntSetting("GlobalChatActive");
        // A channel flag is on only at exactly 1; a 2 counts as off.
        s.IsKummandWorking = Database::GetChannelSetting(ctx.channel(), "IsKummandWorking") == 1;
        s.CanDropWhileKummand = Database::GetChannelSetting(ctx.channel(), "CanDropWhileKummand") == 1;
        s.CanDropAnyTime = Database::GetChannelSetting(ctx.channel(), "CanDropAnyTime") == 1;
        s.IsAutoClickVerificationActive = Database::GetChannelSetting(ctx.channel(), "MacroDetector") == 1;
        s.LookupActivation = Database::GetChannelSetting(ctx.channel(), "LookupActivation") == 1;
        // Emptied first, so that a monster no longer in the table loses its entry on a reload.
        s.CustomDrops.clear();
        for (const std::string& monster : Database::GetCustomDropMonsters())
            s.CustomDrops[monster] = Database::GetCustomDrops(monster);
        s.ElderSouldBossProbability = IntSetting("ElderSouldBossProbability");
        s.ElderSouldMinBossCount = IntSetting("ElderSouldMinBossCount");
        s.ElderSouldMaxBossCount = IntSetting("ElderSouldMaxBossCount");
        s.DailyRewards = Database::GetDailyRewards();
        s.SpinningWheelGifts = Database::GetSpinningWheelGifts();
        s.SymbolMarketItems = Database::GetSymbolMarketItems();
        s.CraftSets = Database::GetCraftSets();
        s.MonstersTable = Database::GetMonstersTable();
        s.CharacterCreateLevel = IntSetting("CharacterCreateLevel");
    } catch (const std::exception& e) {
        Log::Error(e.what());
        return false;
    }
    Log::Info("ALL COFIS REFRESHED");
    for (int i = 0; i < 10; ++i) Log::Info(" ");
    return true;
}

void LookupIsChannelOpen(ServerSettings& s, const SettingsContext& ctx) {
    try {
        // Set before the reload, so the open state is fresh even if the reload fails. If the read
        // throws, the old value stays.
        s.isChannelOpen = Database::GetChannelSetting(ctx.channel(), "isChannelOpen") == 1;
        // Nothing here resets the flag, so the reload repeats at each check while it stays 1.
        // SetCoefficient logs its own faults, which is why its result is not looked at.
        if (Database::GetChannelSetting(ctx.channel(), "RefreshCoefficents") == 1) SetCoefficient(s, ctx);
    } catch (const std::exception& e) {
        Log::Error(std::string("channel check: ") + e.what());
    }
}

void SaveKingInfos(ServerSettings& s) {
    try {
        Database::UpdateKingInfos(s.ElfNationCase, s.ElfKingCase, 1);
        // The zeroing has to follow the update: done earlier, a throw would lose the income; left
        // out, the next run would add it a second time.
        s.ElfNationCase = 0;
        s.ElfKingCase = 0;
    } catch (const std::exception& e) {
        Log::Error(std::string("king treasury save (nation 1): ") + e.what());
    }
    try {
        Database::UpdateKingInfos(s.OrkNationCase, s.OrkKingCase, 2);
        s.OrkNationCase = 0;
        s.OrkKingCase = 0;
    } catch (const std::exception& e) {
        Log::Error(std::string("king treasury save (nation 2): ") + e.what());
    }
    try {
        GetKingInfos(s);
    } catch (const std::exception& e) {
        Log::Error(std::string("king treasury load: ") + e.what());
    }
}

// The order matters: end times are read first, ended rules are then reset in the database, and the
// rule values are read last, so an ended event already comes back as 0. Exceptions go to the
// caller.
void GetKingInfos(ServerSettings& s) {
    s.ElfNationCaseBase = Database::KINGNationCase(1);
    s.ElfKingCaseBase = Database::KINGSelfCase(1);
    s.OrkNationCaseBase = Database::KINGNationCase(2);
    s.OrkKingCaseBase = Database::KINGSelfCase(2);
    s.KingEventsEnds = Database::GetKingRulesString();
    Dates::Time now = Dates::Now();
    for (const auto& [key, end] : s.KingEventsEnds) {
        // An empty end means the rule does not run out.
        if (end.empty()) continue;
        Dates::Time at = Dates::ParseOrThrow(end, Dates::kDayMinute, Dates::Zone::Local);
        // Strictly earlier: a rule ending at 12:00 still holds at 12:00 and is reset by a later
        // run.
        if (at < now) {
            // A key is the rule and the nation joined by a comma: "dropEvent,2" splits into
            // "dropEvent" and 2.
            size_t comma = key.find(',');
            Database::SetKingRule(key.substr(0, comma), std::stoi(key.substr(comma + 1)), 0, "");
        }
    }
    std::vector<float> r = Database::GetKingRules();
    // Checked before the vectors below change, so a wrong row count leaves the previous taxes and
    // events in place.
    if (r.size() != 12 || s.KingEventsEnds.size() != 12)
        throw std::runtime_error("KING_RULES must hold 12 rows, one per rule and nation");
    // The values come in pairs per rule with nation 1 first, the order KingTax indexes by.
    s.Taxes = {r[0], r[1]};
    s.KingExpEvents = {r[2], r[3]};
    s.KingDropEvents = {r[4], r[5]};
    s.KingBpEvents = {r[6], r[7]};
    s.KingCharEvents = {r[8], r[9]};
    s.KingCoinEvents = {r[10], r[11]};
}

// Works on the database alone; the treasury figures in ServerSettings stay as last read until
// GetKingInfos runs.
void WithdrawAllKingCase(std::int32_t nation) { Database::UpdateKingWithdrawAll(nation); }

ChannelOpenCheck::ChannelOpenCheck(ServerSettings& settings, SettingsContext context, double startTime)
    : settings_(settings), context_(std::move(context)), next_(startTime + kInterval) {}

void ChannelOpenCheck::Tick(double now) {
    if (now < next_) return;
    // Stepping from the due time rather than from now keeps the rhythm: due at 2.0 and called at
    // 2.1, the next run is at 4.0, not 4.1.
    next_ += kInterval;
    // Due at 4 and called at 11, the step gives 6, which is already past, so the next run moves to
    // 13.
    if (next_ <= now) next_ = now + kInterval;  // after a long stall, do not run several times in a row
    Run();
}

void ChannelOpenCheck::ScheduleOn(Component& owner) {
    // The timer callback holds a bare pointer to this object, so the object must stay alive and in
    // place while the timer can fire. The callback does not look at next_, so driving the same
    // object with Tick as well would run the check twice as often.
    owner.Repeat(static_cast<float>(kInterval), static_cast<float>(kInterval), [this] { Run(); }, "LookupIsChannelOpen");
}

void ChannelOpenCheck::Run() { LookupIsChannelOpen(settings_, context_); }
