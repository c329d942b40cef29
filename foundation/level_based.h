#pragma once
#include <cstdint>

// Values of skill and buff definitions that grow with the skill level:
// baseValue + bonusPerLevel * (level - 1), unclamped, in the record's own type.
struct LevelBasedInt {
    int32_t baseValue = 0;
    int32_t bonusPerLevel = 0;
    int32_t Get(int32_t level) const;
    bool operator==(const LevelBasedInt&) const = default;
};

struct LevelBasedLong {
    int64_t baseValue = 0;
    int64_t bonusPerLevel = 0;
    int64_t Get(int32_t level) const;
    bool operator==(const LevelBasedLong&) const = default;
};

struct LevelBasedFloat {
    float baseValue = 0;
    float bonusPerLevel = 0;
    float Get(int32_t level) const;
    bool operator==(const LevelBasedFloat&) const = default;
};
