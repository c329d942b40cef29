#pragma once
// The kill counters of a map server and the state of the PK events that read them. Counters
// live in memory only; a name keeps the place where it was first counted since the last
// reset, and rankings break ties by that place.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/math/vector.h"

// A name-to-count map that remembers the order of first credit.
class OrderedCounter {
public:
    using Entry = std::pair<std::string, std::int32_t>;

    // Adds v to the name's count (a new name starts at v, at the end of the order).
    void Add(const std::string& name, std::int32_t v);
    std::int32_t Get(const std::string& name) const;
    bool Has(const std::string& name) const { return index_.count(name) != 0; }
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void Clear();
    // Highest first; equal values keep the order of first credit. At most n entries.
    std::vector<Entry> Ranked(std::size_t n = std::numeric_limits<std::size_t>::max()) const;

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

struct PvPKillCounters {
    OrderedCounter PKPlayerKillCount, PKClanKillCount, PKClanNPCount;
    OrderedCounter PKPlayerNPCount, PKPlayerNPCountHuman, PKPlayerNPCountVazez;
    // Level and class name of the last credit, "70,Warrior".
    std::unordered_map<std::string, std::string> PKPlayerInfos;
};

struct PKEventState {
    bool PKEventActive = false;  // scene setting: this map may run the PK event
    bool IsPKEventActive = false;
    std::string PKSpawnBoss;     // template of the PK boss
    Vector3 PKBowlCenter;
    std::int32_t PKSpawnRadius = 50;
};

struct ElderSoulState {
    std::int32_t ElderSoulNation = 0;
    float ElderSoulLastTime = 0;
};

struct PKKillEventState {
    bool IsPKKillEventActive = false;
    std::unordered_map<std::string, std::int32_t> pkKillEventPlayers;
    // Kill step and amount of each gift, in the order the gifts were added.
    std::vector<std::pair<std::string, std::int32_t>> pkKillEventGiftsCount;
    std::unordered_map<std::string, std::int32_t> pkKillEventGifts;
};

// Clan points earned per kill of a member.
inline constexpr std::int32_t kClanPointsPerKill = 56;
inline constexpr const char* kElderSoulId = "990026";
inline constexpr const char* kJuggernautId = "990034";
inline constexpr const char* kDesertMonumentId = "990037";
