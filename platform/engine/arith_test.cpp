/*
 * Checks integer arithmetic that wraps at the type's width, rounding that sends halves to the even
 * neighbour, and float-to-integer conversion that truncates and throws std::out_of_range when the
 * result does not fit. Many cases sit on the borders of the target types, where a plain cast or a
 * signed overflow would be undefined. The tests share no state.
 */
#include "platform/engine/arith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Arith, WrappingArithmeticWrapsLikeTwosComplement) {
    EXPECT_EQ(Arith::WrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(Arith::WrapSub(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(Arith::WrapMul(0x10000, 0x10000), 0);
    // The product is 31 * 2^31 - 31; modulo 2^32 that leaves 2^31 - 31 = 2147483617.
    EXPECT_EQ(Arith::WrapMul(INT32_MAX, 31), 2147483617);
    EXPECT_EQ(Arith::WrapMul(-1, INT32_MIN), INT32_MIN);
    EXPECT_EQ(Arith::WrapAdd64(INT64_MAX, 1), INT64_MIN);

    // h = h * 31 + unit over a long text, the stable hash's step, wraps without UB.
    std::int32_t h = 23;
    for (int i = 0; i < 100; ++i) h = Arith::WrapAdd(Arith::WrapMul(h, 31), 'z');
    // Unsigned arithmetic wraps by the language's own rules, so this twin supplies the expected
    // bits. The first step is 23 * 31 + 122 = 835.
    std::uint32_t u = 23;
    for (int i = 0; i < 100; ++i) u = u * 31u + 'z';
    EXPECT_EQ(h, static_cast<std::int32_t>(u));
}

TEST(Arith, RoundsHalvesToEven) {
    struct Case {
        double in, out;
    };
    // The -0 is an integer zero and == treats both zeros as equal, so the sign of a rounded -0.5
    // is not checked.
    const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, -0}, {-1.5, -2}, {-2.5, -2},
                          {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {1e300, 1e300}};
    for (const auto& c : cases) {
        EXPECT_EQ(Arith::RoundHalfEven(c.in), c.out) << c.in;
        EXPECT_EQ(Arith::RoundHalfEven(static_cast<float>(c.in)), static_cast<float>(c.out)) << c.in;
    }
    EXPECT_EQ(Arith::RoundToInt(0.5f), 0);
    EXPECT_EQ(Arith::RoundToInt(1.5f), 2);
    EXPECT_EQ(Arith::RoundToInt(-2.5), -2);
    EXPECT_EQ(Arith::RoundToInt(59.5f), 60);
}

TEST(Arith, CheckedConversionTruncatesAndRejectsWhatDoesNotFit) {
    struct Case {
        double in;
        std::int32_t out;
    };
    // The fraction does not count against the range: 2147483647.9 drops to 2147483647 and fits,
    // while 2147483648.0 does not.
    const Case fits[] = {{2.9, 2},
                         {-2.9, -2},
                         {-0.0, 0},
                         {0.99999, 0},
                         {2147483647.0, INT32_MAX},
                         {2147483647.9, INT32_MAX},
                         {-2147483648.0, INT32_MIN},
                         {-2147483648.9, INT32_MIN}};
    for (const auto& c : fits) EXPECT_EQ(Arith::ToInt(c.in), c.out) << c.in;

    const double misfits[] = {2147483648.0, -2147483649.0, 1e20, -1e20,
                              std::numeric_limits<double>::infinity(), std::nan("")};
    for (double v : misfits) EXPECT_THROW(Arith::ToInt(v), std::out_of_range) << v;

    // Floats: 2^31 is the first float past int max.
    EXPECT_EQ(Arith::ToInt(2147483520.0f), 2147483520);
    EXPECT_THROW(Arith::ToInt(2147483648.0f), std::out_of_range);
    EXPECT_EQ(Arith::ToInt(-2147483648.0f), INT32_MIN);
    EXPECT_THROW(Arith::RoundToInt(std::nanf("")), std::out_of_range);

    EXPECT_EQ(Arith::ToInt64(std::ldexp(-1.0, 63)), INT64_MIN);
    EXPECT_THROW(Arith::ToInt64(std::ldexp(1.0, 63)), std::out_of_range);
    EXPECT_EQ((Arith::TruncateChecked<std::uint8_t>(255.9f)), 255);
    // -1.0 stays negative after truncation and is refused, but -0.5 becomes 0 and fits an unsigned
    // type.
    EXPECT_THROW((Arith::TruncateChecked<std::uint8_t>(-1.0f)), std::out_of_range);
    EXPECT_EQ((Arith::TruncateChecked<std::uint8_t>(-0.5f)), 0);
}
