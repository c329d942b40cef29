/*
 * Pins down the numeric behaviour of the vector, quaternion and float helpers: tolerances,
 * clamping, rounding, angle wrapping and degenerate input. Quaternion results are mostly compared
 * with a tolerance, as they pass through sines and square roots. Many vector results use
 * ExactlyEqual instead, because == on vectors accepts small differences. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/math/mathf.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace {

TEST(Vector, EqualityUsesSquaredDistanceThreshold) {
    // 9.9999994e-11 on the squared length: 1e-5 apart on one axis is just below it.
    EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1, 2, 3.000009f));
    // 1.1e-5 squared is 1.21e-10, just above the threshold.
    EXPECT_FALSE(Vector3(0, 0, 0) == Vector3(0, 0, 1.1e-5f));
    EXPECT_TRUE(Vector3(0, 0, 0) != Vector3(0, 0, 1.1e-5f));
    EXPECT_TRUE(Vector2(5, 5) == Vector2(5.000005f, 5));
    // The axes add up: 1e-10 + 1e-10 = 2e-10 is over the threshold, though each axis alone differs
    // by just 1e-5.
    EXPECT_FALSE(Vector2(0, 0) == Vector2(1e-5f, 1e-5f));
}

TEST(Vector, LengthsAndSteps) {
    Vector3 v(3, 4, 0);
    EXPECT_FLOAT_EQ(v.Magnitude(), 5.0f);
    EXPECT_FLOAT_EQ(v.SqrMagnitude(), 25.0f);
    EXPECT_TRUE(ExactlyEqual(v.Normalized(), Vector3(0.6f, 0.8f, 0)));
    EXPECT_TRUE(ExactlyEqual(Vector3(1e-6f, 0, 0).Normalized(), Vector3::zero));  // too short to normalise
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {1, 1, 4}), 3.0f);
    EXPECT_FLOAT_EQ(Vector3::Dot({1, 2, 3}, {4, 5, 6}), 32.0f);
    // Fixes the sign convention of the cross product: right x up = forward. LookRotation relies on
    // it to build its axes.
    EXPECT_TRUE(ExactlyEqual(Vector3::Cross(Vector3::right, Vector3::up), Vector3::forward));

    EXPECT_TRUE(ExactlyEqual(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, 0.25f), Vector3(2.5f, 0, 0)));
    EXPECT_TRUE(ExactlyEqual(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, 2.0f), Vector3(10, 0, 0)));  // clamped
    EXPECT_TRUE(ExactlyEqual(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3.0f), Vector3(3, 0, 0)));
    // A step longer than the distance stops at the target instead of passing it.
    EXPECT_TRUE(ExactlyEqual(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 30.0f), Vector3(10, 0, 0)));
    // Start and target coincide, so the distance is zero; the result has to be the point itself,
    // not NaN from a division by that distance.
    EXPECT_TRUE(ExactlyEqual(Vector3::MoveTowards({0, 0, 0}, {0, 0, 0}, 1.0f), Vector3::zero));
    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::forward, Vector3::right), 90.0f);
    // The cross product of forward and left is (0, -1, 0), which points against up, hence the
    // minus sign.
    EXPECT_FLOAT_EQ(Vector3::SignedAngle(Vector3::forward, Vector3::left, Vector3::up), -90.0f);
    EXPECT_FLOAT_EQ(Vector2::MoveTowards({0, 0}, {0, 4}, 1.0f).y, 1.0f);
}

// Each case gives the angles put in and those expected back, wrapped to 0 up to 360: -45 returns
// as 315, 450 as 90, -10 as 350. The case with pitch -90 goes through the straight-up-or-down
// branch of eulerAngles.
TEST(Quaternion, EulerAnglesRoundTripNormalisedTo0To360) {
    struct Case {
        Vector3 in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},       {{0, 90, 0}, {0, 90, 0}},    {{-90, 0, 0}, {270, 0, 0}},
        {{0, -45, 0}, {0, 315, 0}},   {{10, 20, 30}, {10, 20, 30}}, {{0, 450, 0}, {0, 90, 0}},
        {{30, 200, -10}, {30, 200, 350}},
    };
    for (const auto& c : cases) {
        Vector3 e = Quaternion::Euler(c.in).eulerAngles();
        EXPECT_NEAR(e.x, c.out.x, 1e-3f) << c.in.ToString();
        EXPECT_NEAR(e.y, c.out.y, 1e-3f) << c.in.ToString();
        EXPECT_NEAR(e.z, c.out.z, 1e-3f) << c.in.ToString();
        EXPECT_GE(e.x, 0.0f);
        EXPECT_LT(e.y, 360.0f);
    }
    // Straight down: roll folds into yaw, the rotation stays the same.
    Quaternion q = Quaternion::Euler(90, 30, 20);
    // Compares rotations rather than angles, because (90, 30, 20) comes back as about (90, 10, 0):
    // with pitch 90 the roll is taken off the yaw, 30 - 20 = 10.
    EXPECT_TRUE(Quaternion::Euler(q.eulerAngles()) == q);
}

TEST(Quaternion, RotatesAndLooks) {
    // y up, z forward: a quarter turn around up takes forward to right.
    EXPECT_TRUE(Quaternion::AngleAxis(90, Vector3::up) * Vector3::forward == Vector3::right);
    EXPECT_TRUE(Quaternion::Euler(0, 90, 0) * Vector3::forward == Vector3::right);
    // Order: z, then x, then y.
    Quaternion composed = Quaternion::AngleAxis(30, Vector3::up) * Quaternion::AngleAxis(20, Vector3::right) *
                          Quaternion::AngleAxis(10, Vector3::forward);
    EXPECT_TRUE(Quaternion::Euler(20, 30, 10) == composed);

    Vector3 dir = Vector3(1, 0, 1).Normalized();
    Quaternion look = Quaternion::LookRotation(dir);
    EXPECT_TRUE(look * Vector3::forward == dir);
    EXPECT_NEAR(look.eulerAngles().y, 45.0f, 1e-3f);
    // A zero direction has no heading, so the result is identity rather than NaN.
    EXPECT_TRUE(Quaternion::LookRotation(Vector3::zero) == Quaternion::identity);
    EXPECT_TRUE(Quaternion::LookRotation(Vector3::up) * Vector3::forward == Vector3::up);

    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, Quaternion::Euler(0, 120, 0)), 120.0f, 1e-3f);
    Quaternion half = Quaternion::Slerp(Quaternion::identity, Quaternion::Euler(0, 90, 0), 0.5f);
    EXPECT_NEAR(half.eulerAngles().y, 45.0f, 1e-3f);
    // 10 of 90 degrees is a fraction of 1/9, and the result is a yaw of 10.
    Quaternion step = Quaternion::RotateTowards(Quaternion::identity, Quaternion::Euler(0, 90, 0), 10.0f);
    EXPECT_NEAR(step.eulerAngles().y, 10.0f, 1e-3f);
    Quaternion q = Quaternion::Euler(10, 20, 30);
    EXPECT_TRUE(Quaternion::Inverse(q) * q == Quaternion::identity);
}

TEST(Mathf, Helpers) {
    EXPECT_EQ(Mathf::Clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Mathf::Clamp(-2, 0, 3), 0);
    EXPECT_EQ(Mathf::Clamp01(-0.5f), 0.0f);
    EXPECT_EQ(Mathf::Lerp(0.0f, 10.0f, 1.5f), 10.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 4.0f), 4.0f);
    // Only 1 is left to go, so the step of 4 is cut short.
    EXPECT_EQ(Mathf::MoveTowards(9.0f, 10.0f, 4.0f), 10.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, -10.0f, 4.0f), -4.0f);
    // The allowed gap grows with the values: near 1 it is about 1e-6, so 1e-7 passes and 0.001
    // doesn't.
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    // Equal ends would divide by zero; 0 is the agreed answer.
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 2.0f, 5.0f), 0.0f);
    // Halves go to the even neighbour: 2.5 to 2, 3.5 to 4, -2.5 to -2.
    EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
    EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
    EXPECT_EQ(Mathf::RoundToInt(-2.5f), -2);
    // 3e9 is above the largest int, 2147483647, and must throw instead of being cast.
    EXPECT_THROW(Mathf::RoundToInt(3e9f), std::out_of_range);
    EXPECT_THROW(Mathf::FloorToInt(Mathf::Infinity), std::out_of_range);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350.0f, 10.0f), 20.0f);
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1.0f, 360.0f), 359.0f);
}

}  // namespace
