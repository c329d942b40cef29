/*
 * Pins down the hash values and the edge cases of the parsing, list and listener helpers. The hash
 * numbers are fixed on purpose: definitions are registered under them, so a change in the
 * recurrence must fail here.
 */
#include "foundation/extensions.h"

#include <gtest/gtest.h>

TEST(StableHash, KnownValues) {
    // No units leave the seed 23 unchanged.
    EXPECT_EQ(Extensions::GetStableHashCode(""), 23);
    // 23 * 31 + 97 = 810; "b" then gives 25208 and "c" gives 781547, the next value.
    EXPECT_EQ(Extensions::GetStableHashCode("a"), 810);
    EXPECT_EQ(Extensions::GetStableHashCode("abc"), 781547);
    // Negative because the sum wraps in 32 bits and the bit pattern is read as signed.
    EXPECT_EQ(Extensions::GetStableHashCode("newItem"), -1020145444);
}

TEST(StableHash, CountsUtf16CodeUnitsNotBytes) {
    // "ı" is U+0131: one code unit 0x131, two UTF-8 bytes.
    EXPECT_EQ(Extensions::GetStableHashCode("ı"), 23 * 31 + 0x131);
    EXPECT_EQ(Extensions::GetStableHashCode("kılıç"), Extensions::GetStableHashCode(u"kılıç"));
    // An astral character is two code units (a surrogate pair).
    EXPECT_EQ(Extensions::GetStableHashCode("\U0001F600"), (23 * 31 + 0xD83D) * 31 + 0xDE00);
    // The hash is case-sensitive.
    EXPECT_NE(Extensions::GetStableHashCode("Abc"), Extensions::GetStableHashCode("abc"));
}

TEST(Extensions, ToIntAndToLong) {
    struct Case { const char* text; int32_t expected; };
    for (Case c : {Case{"12x", -1}, {" 42 ", 42}, {"-7", -7}, {"+7", 7}, {"", -1}, {"  ", -1},
                   {"2147483647", 2147483647}, {"2147483648", -1}, {"1.5", -1}, {"+-1", -1}})
        EXPECT_EQ(Extensions::ToInt(c.text, -1), c.expected) << c.text;
    EXPECT_EQ(Extensions::ToLong("9223372036854775807", 0), INT64_MAX);
    // One above the largest int64_t, so errVal comes back instead of a wrapped or clamped number.
    EXPECT_EQ(Extensions::ToLong("9223372036854775808", 5), 5);
}

TEST(Extensions, HasDuplicatesAndFindIndex) {
    // The equal elements are not neighbours, so comparing adjacent pairs alone would miss them.
    EXPECT_TRUE(Extensions::HasDuplicates(std::vector<int>{3, 5, 3}));
    EXPECT_FALSE(Extensions::HasDuplicates(std::vector<int>{}));
    EXPECT_FALSE(Extensions::HasDuplicates(std::vector<int>{1, 2}));
    std::vector<int> v{4, 6, 8};
    // Both 6 and 8 match; the index of the first is expected.
    EXPECT_EQ(Extensions::FindIndex(v, [](int x) { return x > 5; }), 1);
    EXPECT_EQ(Extensions::FindIndex(v, [](int x) { return x > 9; }), -1);
}

namespace {
// Has just the two methods that the SetListener template calls.
struct FakeEvent {
    std::vector<std::function<void()>> handlers;
    void RemoveAllListeners() { handlers.clear(); }
    void AddListener(std::function<void()> h) { handlers.push_back(std::move(h)); }
};
}  // namespace

TEST(Extensions, SetListenerLeavesOnlyTheLastHandler) {
    FakeEvent e;
    int first = 0, second = 0;
    Extensions::SetListener(e, [&] { ++first; });
    Extensions::SetListener(e, [&] { ++second; });
    for (auto& h : e.handlers) h();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}
