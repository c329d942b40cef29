#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Row records of the settings and content tables, as the settings load hands them on.

// One scheduled firing of EVENT_TRIGGERS.
struct GameEvent {
    std::string EventCode;
    std::int32_t EventTriggerTimeHour = 0;
    std::int32_t EventTriggerTimeMinute = 0;
    std::int32_t EventTriggerSecond = 0;
    std::int32_t EventTriggerDay = 0;
};

// One prize row of EVENT_GIFTS.
struct EventGift {
    std::optional<std::string> EventCode;  // the loader leaves it unset
    std::string gift;
    std::int32_t amount = 0;
    std::string rank;
    std::int32_t onlyWinners = 0;
};

struct SkillProperty {
    std::int32_t ManaCost = 0;
    float CastTime = 0, DamageTime = 0, Cooldown = 0, CastRange = 0, EkCarpan = 0;
    std::int32_t RequiredLevel = 0;
    float EverySecondDamageCoef = 0;
};

// One row of QUEST_TABLE. Items and the kill target stay names here: the item registry and
// the spawnable monsters sit above this library and resolve them.
struct QuestProperty {
    bool isActive = false;
    std::int32_t requiredLevel = 0;
    bool Completable = false;
    std::int64_t rewardGold = 0;
    std::int64_t rewardExperience = 0;
    std::vector<std::string> rewardItems;  // item definition names
    std::vector<std::int32_t> rewardItemCounts;
    bool rewardItemNonTradeable = false;
    std::string KillMonster;  // monster id, empty for none
    std::int32_t killAmount = 0;
    std::string gatherItem;  // item definition name, empty for none
    std::int32_t gatherAmount = 0;
};

struct MonsterDB {
    bool OnlyCustomDrops = false;
    bool IsNotAggresive = false;
};

// One CUSTOM_DROPS row.
struct CustomDropChance {
    std::string item;  // item definition name
    float probability = 0;
    std::int32_t arti = 0;
    bool NonTradeable = false;
    bool Absolute = false;
};

struct DailyReward {
    std::string GiftItem;
    std::int32_t Amount = 0;
    std::int32_t Time = 0;
    std::int32_t tradable = 0;
    std::int32_t needNp = 0;
};

struct ItemSetItem {
    std::string ItemName;
    std::int32_t Amount = 0, Arti = 0, Duration = 0, Tradable = 0;
};

struct CraftSet {
    ItemSetItem RewardItem;
    std::vector<ItemSetItem> GatherItems;
    std::int64_t CraftFee = 0;
};

struct AverdGahSymbolMarketItem {
    std::string Item;
    std::int32_t Amount = 0, Arti = 0, Duration = 0, Tradable = 0, Price = 0;
};
