/*
 * Checks the random source for repeatability and for the limits of its ranges. The range tests
 * start from the fixed state, so they see the same draws in each run and cannot fail by chance
 * from one run to the next.
 */
#include "platform/engine/random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(Random, SeedReplaysTheSameSequence) {
    Random::Seed(42);
    std::vector<int> first;
    // The 20 values are kept and compared one by one after reseeding, which also shows that Seed
    // discards the state left by earlier draws.
    for (int i = 0; i < 20; ++i) first.push_back(Random::Range(0, 1000));
    Random::Seed(42);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::Range(0, 1000), first[i]);
}

TEST(Random, IntegerRangeExcludesTheMaximum) {
    Random::ResetForTests();
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = Random::Range(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 3);
        seen.insert(v);
    }
    // 2000 draws over five values are plenty to meet each one, so a missing value points to a
    // wrong mapping.
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));
    EXPECT_EQ(Random::Range(7, 7), 7);
    // A span of 1 leaves just the minimum.
    EXPECT_EQ(Random::Range(7, 8), 7);
    // Reversed bounds: (max, min].
    for (int i = 0; i < 200; ++i) {
        const int v = Random::Range(5, 2);
        ASSERT_GT(v, 2);
        ASSERT_LE(v, 5);
    }
    // The full int range neither overflows nor leaves it.
    for (int i = 0; i < 200; ++i) {
        // The span is 4294967295 here, the largest that Below can receive.
        const int v = Random::Range(INT32_MIN, INT32_MAX);
        ASSERT_LT(v, INT32_MAX);
    }
}

TEST(Random, FloatRangesIncludeBothEnds) {
    Random::ResetForTests();
    for (int i = 0; i < 2000; ++i) {
        const float v = Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        const float r = Random::Range(-1.5f, 2.5f);
        ASSERT_GE(r, -1.5f);
        ASSERT_LE(r, 2.5f);
        // Reversed bounds reach the clamp, which needs its limits in ascending order.
        const float back = Random::Range(2.0f, 1.0f);
        ASSERT_GE(back, 1.0f);
        ASSERT_LE(back, 2.0f);
    }
    EXPECT_EQ(Random::Range(3.0f, 3.0f), 3.0f);
}

TEST(Random, PointsLieInsideTheUnitShapes) {
    Random::ResetForTests();
    bool negativeZ = false;
    for (int i = 0; i < 1000; ++i) {
        const Vector3 p = Random::insideUnitSphere();
        ASSERT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f);
        // Guards against a mapping that fills just one half of the sphere, which the length check
        // alone would accept.
        negativeZ = negativeZ || p.z < 0;
        const Vector2 c = Random::insideUnitCircle();
        ASSERT_LE(c.x * c.x + c.y * c.y, 1.0f);
    }
    EXPECT_TRUE(negativeZ);
}
