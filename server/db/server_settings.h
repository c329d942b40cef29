#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/db/content_records.h"

class Component;

// The tunable rules of a map server as the settings load leaves them. The network manager
// holds one and hands it to the features; defaults are the values before the first load.
struct ServerSettings {
    std::map<std::string, float> PlayerCoofients;
    std::vector<std::string> classes;
    float GlobalEXP = 1, GlobalNP = 1, GlobalCoins = 1, GlobalDrop = 1, GlobalDamage = 1, GlobalHealth = 1;
    float GlobalMana = 1.1f;
    // Start item strings; nullopt when the setting has no row.
    std::optional<std::string> WarriorItems = "", AsasItems = "", PriestItems = "", MageItems = "";
    std::vector<std::optional<std::string>> ItemsForGloryArena;
    std::int32_t MaxLevelForArenaOfGlory = 0;
    std::int32_t CursedValleySealProbability = 1300;
    std::int32_t BloodySkullProbability = 1300;
    std::int32_t BloodySkullProbabilityPvP = 16;
    std::int32_t IsOnePlusOneActive = 0;
    std::vector<std::optional<std::string>> KING;  // index = nation, "BOS" at 0
    // The king's name of a nation (1 or 2); none outside the list or when the table gave none.
    std::optional<std::string> KingName(std::int32_t nation) const {
        if (nation < 1 || nation >= static_cast<std::int32_t>(KING.size())) return std::nullopt;
        return KING[static_cast<std::size_t>(nation)];
    }
    std::int32_t MaxLevel = 0, MaxItemUpgradeLevel = 0, MaxOnePlusLevel = 0, MaxItemLevelFromDrop = 0;
    std::optional<std::vector<std::int64_t>> ExpForLevel;  // none until loaded
    std::map<std::string, SkillProperty> SkillsTable;
    std::map<std::string, QuestProperty> QuestsTable;
    std::map<std::string, std::vector<CustomDropChance>> CustomDrops;
    std::int32_t TradingShackActive = 0, TradeActive = 0, MerchantActive = 0, OfflineMerchantActive = 0;
    std::int32_t CursedValleyActive = 0, PathOfTruthActive = 0, ClanDungeonActive = 0, GlobalChatActive = 0;
    bool IsKummandWorking = true, CanDropWhileKummand = true, CanDropAnyTime = true;
    bool IsAutoClickVerificationActive = false, LookupActivation = false;
    std::int32_t ElderSouldBossProbability = 0, ElderSouldMinBossCount = 0, ElderSouldMaxBossCount = 0;
    std::map<std::int32_t, DailyReward> DailyRewards;
    std::map<std::int32_t, DailyReward> SpinningWheelGifts;
    std::map<std::string, AverdGahSymbolMarketItem> SymbolMarketItems;
    std::map<std::string, CraftSet> CraftSets;
    std::map<std::string, MonsterDB> MonstersTable;
    std::int32_t CharacterCreateLevel = 1;
    bool isChannelOpen = false;

    // King treasury: income booked since the last save, and the treasuries as last read.
    std::int64_t ElfNationCase = 0, ElfKingCase = 0, OrkNationCase = 0, OrkKingCase = 0;
    std::int64_t ElfNationCaseBase = 0, ElfKingCaseBase = 0, OrkNationCaseBase = 0, OrkKingCaseBase = 0;
    std::vector<float> Taxes, KingExpEvents, KingDropEvents, KingBpEvents, KingCharEvents, KingCoinEvents;
    std::map<std::string, std::string> KingEventsEnds;

    std::int64_t NationCaseBase(std::int32_t nation) const { return nation == 1 ? ElfNationCaseBase : OrkNationCaseBase; }
    std::int64_t KingCaseBase(std::int32_t nation) const { return nation == 1 ? ElfKingCaseBase : OrkKingCaseBase; }
    float KingTax(std::int32_t nation) const;  // throws when the rules were never loaded
    void AddTax(std::int64_t miktar, std::int32_t nation);
};

// What the settings load needs from the server around it.
struct SettingsContext {
    std::function<std::int32_t()> channel;  // the channel preference, read afresh at each use
    std::string sceneName;                  // the loaded map scene
    // The scene's event manager; unset when the scene has none (its triggers are not read).
    std::function<void()> clearEvents;
    std::function<void(const GameEvent&)> scheduleEvent;
};

// Loads every setting and content table in the fixed order; a fault ends the load at its step
// (logged), leaving later fields as they were. Returns whether every step ran.
bool SetCoefficient(ServerSettings& settings, const SettingsContext& context);

// Refreshes isChannelOpen; reloads everything when the channel's reload flag is 1.
void LookupIsChannelOpen(ServerSettings& settings, const SettingsContext& context);

// The king treasury job: adds booked income to the database (per nation; a failed nation keeps
// its booking for the next run), then reloads treasuries and rules.
void SaveKingInfos(ServerSettings& settings);
void GetKingInfos(ServerSettings& settings);
void WithdrawAllKingCase(std::int32_t nation);

// The 2-second channel-open check, first run 2 s after start. Drive it with Tick from the
// frame loop, or let a component's repeating timer run it (ScheduleOn).
class ChannelOpenCheck {
public:
    static constexpr double kInterval = 2.0;
    ChannelOpenCheck(ServerSettings& settings, SettingsContext context, double startTime = 0.0);
    // Runs the check when its time has come (at most once per call).
    void Tick(double now);
    void ScheduleOn(Component& owner);
    void Run();

private:
    ServerSettings& settings_;
    SettingsContext context_;
    double next_;
};
