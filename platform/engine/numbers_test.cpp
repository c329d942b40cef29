/*
 * Pins down the number formats through tables of accepted, refused and formatted text, for the
 * comma and the point variants. Expected values are compared exactly rather than within a
 * tolerance, because parsing must give the nearest float and formatting must read back to the same
 * one. The cases cluster around the limits where a result switches form or turns into a failure.
 */
#include "platform/engine/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

TEST(Numbers, CommaDecimalTable) {
    struct Case {
        const char* text;
        float value;
    };
    // 16777217 lies halfway between two floats and rounds to the even one, 16777216. "1e-60" is
    // too small for a float and must give zero instead of a range error.
    const Case cases[] = {
        {"1,5", 1.5f},       {"0,00950", 0.0095f}, {"150", 150.0f},   {"-2,25", -2.25f},
        {"+3", 3.0f},        {",5", 0.5f},         {"5,", 5.0f},      {"  12,5\t", 12.5f},
        {"1,5E3", 1500.0f},  {"2e-2", 0.02f},      {"0", 0.0f},       {"007,50", 7.5f},
        {"1e-60", 0.0f},     {"0,1", 0.1f},        {"16777217", 16777216.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(Numbers::ParseCommaFloat(c.text), c.value) << c.text;
    EXPECT_EQ(Numbers::ParseCommaDouble("0,1"), 0.1);

    // A point is no decimal separator here and no group separator either.
    const char* bad[] = {"1.5", "1.000,5", "", " ", ",", "-", "1,2,3", "1,5x", "abc", "1e", "1 5", "++1", "0x10",
                         "NaN", "Infinity", "1,5e+"};
    // Each text must fail in both forms, the throwing one with invalid_argument rather than
    // out_of_range.
    for (const char* text : bad) {
        EXPECT_THROW(Numbers::ParseCommaFloat(text), std::invalid_argument) << '"' << text << '"';
        EXPECT_FALSE(Numbers::TryParseCommaFloat(text)) << text;
    }
    // The first overflows through its exponent, the second through its digits alone, so both terms
    // of the leading-digit calculation are exercised.
    EXPECT_THROW(Numbers::ParseCommaFloat("1e39"), std::out_of_range);
    EXPECT_THROW(Numbers::ParseCommaFloat("-99999999999999999999999999999999999999999"), std::out_of_range);
}

TEST(Numbers, DecimalColumnsTurnPointsIntoCommasFirst) {
    EXPECT_EQ(Numbers::ParseDecimalText("0.00950"), 0.0095f);
    EXPECT_EQ(Numbers::ParseDecimalText("0,00950"), 0.0095f);
    EXPECT_EQ(Numbers::ParseDecimalText("150"), 150.0f);
    // The replacement yields "1,2,3", whose second comma is a syntax error.
    EXPECT_THROW(Numbers::ParseDecimalText("1.2.3"), std::invalid_argument);
}

TEST(Numbers, FloatTextIsShortestAndReadsBack) {
    struct Case {
        float value;
        const char* comma;
        const char* point;
    };
    // The pairs 1e-4 and 1e-5, and 1234567 and 1e7, sit on either side of the switch to exponent
    // form. 16777216 stays fixed because it needs eight digits to read back.
    const Case cases[] = {
        {12.5f, "12,5", "12.5"},          {0.0095f, "0,0095", "0.0095"},   {150.0f, "150", "150"},
        {0.0f, "0", "0"},                 {-0.0f, "-0", "-0"},             {0.1f, "0,1", "0.1"},
        {1e-4f, "0,0001", "0.0001"},      {1e-5f, "1E-05", "1E-05"},       {1234567.0f, "1234567", "1234567"},
        {1e7f, "1E+07", "1E+07"},         {16777216.0f, "16777216", "16777216"}, {-3.25e20f, "-3,25E+20", "-3.25E+20"},
        {1.0f / 3.0f, "0,33333334", "0.33333334"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::FormatCommaFloat(c.value), c.comma);
        EXPECT_EQ(Numbers::FormatFloat(c.value), c.point);
        // Equality cannot tell -0 from 0, so the sign of zero is checked by the text comparisons
        // above.
        EXPECT_EQ(Numbers::ParseCommaFloat(Numbers::FormatCommaFloat(c.value)), c.value) << c.comma;
    }
    EXPECT_EQ(Numbers::FormatFloat(std::numeric_limits<float>::infinity()), "Infinity");
    EXPECT_EQ(Numbers::FormatFloat(std::nanf("")), "NaN");
    EXPECT_EQ(Numbers::FormatDouble(0.1), "0.1");
    // 1e15 needs 16 places, one more than the double precision of 15; the next value fills exactly
    // 15 and stays fixed.
    EXPECT_EQ(Numbers::FormatDouble(1e15), "1E+15");
    EXPECT_EQ(Numbers::FormatDouble(123456789012345.0), "123456789012345");
}

TEST(Numbers, InvariantParsingGivesDefaultsOnBadText) {
    EXPECT_EQ(Numbers::TryParseInt(" -42 "), -42);
    EXPECT_EQ(Numbers::TryParseInt("+7"), 7);
    EXPECT_EQ(Numbers::TryParseInt("2147483647"), INT32_MAX);
    EXPECT_EQ(Numbers::TryParseInt("-2147483648"), INT32_MIN);
    EXPECT_EQ(Numbers::TryParseInt64("9223372036854775807"), INT64_MAX);
    // "2147483648" is one above the int32 maximum: a range failure, which the optional form
    // reports just like bad syntax.
    for (const char* text : {"", "-", "+", "+-1", "2147483648", "1.0", "1,0", "12a", "0x1F", "1 2"})
        EXPECT_FALSE(Numbers::TryParseInt(text)) << '"' << text << '"';
    EXPECT_EQ(Numbers::ParseIntOr("abc", 5), 5);
    EXPECT_EQ(Numbers::ParseIntOr("9", 5), 9);
    EXPECT_EQ(Numbers::ParseInt64Or("", -1), -1);
    EXPECT_THROW(Numbers::ParseInt("abc"), std::invalid_argument);
    // Well-formed digits that do not fit give out_of_range, unlike "abc" above.
    EXPECT_THROW(Numbers::ParseInt("99999999999"), std::out_of_range);
    EXPECT_EQ(Numbers::ParseInt64("-9000000000"), -9000000000LL);

    EXPECT_EQ(Numbers::TryParseFloat("1.5"), 1.5f);
    EXPECT_EQ(Numbers::TryParseDouble("-0.25e1"), -2.5);
    EXPECT_FALSE(Numbers::TryParseFloat("1,5"));
    EXPECT_EQ(Numbers::ParseFloatOr("x", 2.0f), 2.0f);
    EXPECT_THROW(Numbers::ParseFloat("x"), std::invalid_argument);
}
