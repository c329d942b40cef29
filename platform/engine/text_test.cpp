#include "platform/engine/text.h"

#include <gtest/gtest.h>

TEST(Text, Utf16LengthCountsCodeUnits) {
    struct Case {
        const char* text;
        std::size_t units;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"ı", 1},                 // two UTF-8 bytes, one unit
        {"Işık", 4},
        {"\xE2\x82\xAC", 1},      // € three bytes
        {"\xF0\x9F\x98\x80", 2},  // U+1F600: a surrogate pair
        {"a\xF0\x9F\x98\x80z", 4},
        {"\xFF", 1},              // a stray byte counts as one replacement
        {"\xE2\x82", 1},          // a cut sequence too
    };
    for (const auto& c : cases) EXPECT_EQ(Text::Utf16Length(c.text), c.units) << c.text;
}

TEST(Text, ConvertsBothWays) {
    const std::string s = "Şeyh \xF0\x9F\x98\x80 ğ";
    const std::u16string u = Text::ToUtf16(s);
    ASSERT_EQ(u.size(), 9u);
    EXPECT_EQ(u[0], u'Ş');
    EXPECT_EQ(u[5], 0xD83D);
    EXPECT_EQ(u[6], 0xDE00);
    EXPECT_EQ(Text::FromUtf16(u), s);

    std::u16string units;
    Text::ForEachUtf16Unit("ı\xF0\x9F\x98\x80", [&](char16_t c) { units.push_back(c); });
    EXPECT_EQ(units, (std::u16string{0x0131, 0xD83D, 0xDE00}));

    // Lone surrogates and bad bytes become U+FFFD.
    EXPECT_EQ(Text::FromUtf16(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Text::FromUtf16(std::u16string{0xDC00}), "\xEF\xBF\xBD");
    EXPECT_EQ(Text::ToUtf16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));  // overlong '/'
}

TEST(Text, ValidatesUtf8) {
    EXPECT_TRUE(Text::IsValidUtf8("Hata ile karşılaşıldı"));
    EXPECT_TRUE(Text::IsValidUtf8("\xEF\xBF\xBD"));           // a real U+FFFD
    EXPECT_TRUE(Text::IsValidUtf8("\xF4\x8F\xBF\xBF"));       // U+10FFFF
    EXPECT_FALSE(Text::IsValidUtf8("\xF4\x90\x80\x80"));      // past U+10FFFF
    EXPECT_FALSE(Text::IsValidUtf8("\xED\xA0\x80"));          // encoded surrogate
    EXPECT_FALSE(Text::IsValidUtf8("\xE0\x80\xAF"));          // overlong
    EXPECT_FALSE(Text::IsValidUtf8("abc\xC3"));               // cut at the end
    EXPECT_FALSE(Text::IsValidUtf8("\x80"));
}

TEST(Text, CaseMappingIsInvariantAndCoversTurkishLetters) {
    EXPECT_EQ(Text::ToLower("ÇĞİÖŞÜ ABC"), "çğiöşü abc");
    EXPECT_EQ(Text::ToUpper("çğıöşü abc"), "ÇĞIÖŞÜ ABC");
    EXPECT_EQ(Text::ToLower("I"), "i");  // invariant, not Turkish "ı"
    EXPECT_EQ(Text::ToUpper("i"), "I");
    EXPECT_EQ(Text::ToLower("ÀÉ×Þ Ÿ ΑΣΩ Ά ДЖЁ"), "àé×þ ÿ ασω ά джё");
    EXPECT_EQ(Text::ToUpper("ß ÷ ÿ ς"), "ß ÷ Ÿ Σ");
    EXPECT_EQ(Text::ToLower("Dont_Have_Space"), "dont_have_space");
    EXPECT_EQ(Text::ToLower("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}
