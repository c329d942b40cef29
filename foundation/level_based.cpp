/*
 * Computes a base plus a bonus for each level above 1, so level 1 gives the base itself. The
 * integer forms calculate in unsigned types, where overflow wraps instead of being undefined.
 */
#include "foundation/level_based.h"

int32_t LevelBasedInt::Get(int32_t level) const {
    // Wraps in 32 bits by design.
    uint32_t steps = static_cast<uint32_t>(level) - 1u;
    return static_cast<int32_t>(static_cast<uint32_t>(baseValue) + static_cast<uint32_t>(bonusPerLevel) * steps);
}

int64_t LevelBasedLong::Get(int32_t level) const {
    // Widening before the subtraction keeps the lowest int32_t level from wrapping.
    uint64_t steps = static_cast<uint64_t>(static_cast<int64_t>(level) - 1);
    return static_cast<int64_t>(static_cast<uint64_t>(baseValue) + static_cast<uint64_t>(bonusPerLevel) * steps);
}

float LevelBasedFloat::Get(int32_t level) const {
    float steps = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(level) - 1u));
    float bonus = bonusPerLevel * steps;
    return baseValue + bonus;
}
