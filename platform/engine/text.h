#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Text is UTF-8 std::string everywhere; where the game counts or hashes characters
// it counts UTF-16 code units, as the wire format and the stable hash do. These are
// the explicit conversions.
//
// Malformed UTF-8 is decoded the way the usual UTF-8 decoders do it: each maximal
// ill-formed subsequence becomes one U+FFFD. Lone surrogates in UTF-16 become
// U+FFFD when encoded to UTF-8.
namespace Text {

bool IsValidUtf8(std::string_view text);

// Number of UTF-16 code units ("ı" is 1, an astral character such as U+1F600 is 2).
std::size_t Utf16Length(std::string_view text);

std::u16string ToUtf16(std::string_view text);
std::string FromUtf16(std::u16string_view units);

// Calls fn(char16_t) for every UTF-16 code unit of the text, in order.
template <class Fn>
void ForEachUtf16Unit(std::string_view text, Fn&& fn);

// Appends one code point (U+FFFD for surrogates and values past U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);

// Culture-invariant simple case mapping, one code point to one code point:
// ASCII, Latin-1, Latin Extended-A (the Turkish letters Ç ç Ğ ğ Ö ö Ş ş Ü ü among
// them), Greek and Cyrillic. "İ" (U+0130) lowers to "i" and "ı" (U+0131) uppers
// to "I"; "I" lowers to "i" as the invariant culture does, not to "ı".
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

// --- implementation details -------------------------------------------------

namespace detail {
// Decodes the code point at text[pos], advancing pos; ill-formed input gives U+FFFD.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
}  // namespace detail

template <class Fn>
void ForEachUtf16Unit(std::string_view text, Fn&& fn) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = detail::DecodeUtf8(text, pos);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            fn(static_cast<char16_t>(0xD800 + (v >> 10)));
            fn(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            fn(static_cast<char16_t>(cp));
        }
    }
}

}  // namespace Text
