/*
 * Pins the growth formula for the int, long and float records: level 1 gives the base, level 0
 * falls one bonus below it (100 - 15 = 85), and integers wrap instead of saturating.
 */
#include "foundation/level_based.h"

#include <gtest/gtest.h>

TEST(LevelBased, GrowsPerLevelWithoutClamping) {
    LevelBasedInt i{100, 15};
    EXPECT_EQ(i.Get(1), 100);
    EXPECT_EQ(i.Get(4), 145);
    EXPECT_EQ(i.Get(0), 85);
    EXPECT_EQ((LevelBasedInt{INT32_MAX, 1}).Get(2), INT32_MIN);  // wraps in 32 bits
    EXPECT_EQ((LevelBasedLong{100, 15}).Get(4), 145);
    EXPECT_EQ((LevelBasedLong{INT64_MAX, 1}).Get(2), INT64_MIN);
    EXPECT_FLOAT_EQ((LevelBasedFloat{10.0f, 2.0f}).Get(3), 14.0f);
    EXPECT_FLOAT_EQ((LevelBasedFloat{1.0f, 0.5f}).Get(0), 0.5f);
}
