/*
 * Converts text between UTF-8 and UTF-16 and maps letter case by fixed tables, with no locale and
 * no shared state. Multi-byte input is decoded in DecodeUtf8, which validation, the UTF-16
 * conversions (through ForEachUtf16Unit) and MapCase call in a loop until the position reaches the
 * end. AppendUtf8 is the matching encoder, used by FromUtf16 and MapCase. Bad input never throws
 * here; it turns into U+FFFD and the loop goes on.
 */
#include "platform/engine/text.h"

namespace Text {
namespace detail {

// The caller must ensure pos < text.size(), since the lead byte is read unchecked. Every path
// moves pos forward by at least one, which is what ends the callers' loops.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    constexpr char32_t kReplacement = 0xFFFD;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int need;
    char32_t cp;
    // Only the first continuation byte has a narrowed range; that alone rules out overlong forms,
    // surrogates and values past the limit, so cp needs no check afterwards.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;   // no overlong forms
        if (lead == 0xED) hi = 0x9F;   // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;   // nothing past U+10FFFF
    } else {
        // Stray continuation bytes, C0, C1 and F5 to FF can't start a sequence, so each is
        // consumed alone.
        ++pos;
        return kReplacement;
    }
    std::size_t i = pos + 1;
    for (int k = 0; k < need; ++k, ++i) {
        const unsigned char lower = k == 0 ? lo : 0x80;
        const unsigned char upper = k == 0 ? hi : 0xBF;
        if (i >= text.size() || byte(i) < lower || byte(i) > upper) {
            // The offending byte is left unread because it may start a character: E2 82 41 gives
            // one U+FFFD, then 'A'.
            pos = i;  // the maximal ill-formed prefix becomes one replacement
            return kReplacement;
        }
        // Each step appends six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    pos = i;
    return cp;
}

}  // namespace detail

bool IsValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = detail::DecodeUtf8(text, pos);
        // A real U+FFFD in the text is three bytes EF BF BD; a replacement for bad
        // input never spans exactly that.
        if (cp == 0xFFFD && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) return false;
    }
    return true;
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t n = 0;
    ForEachUtf16Unit(text, [&](char16_t) { ++n; });
    return n;
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: a unit comes from at least one byte, and the two units of a pair come
    // from four.
    out.reserve(text.size());
    ForEachUtf16Unit(text, [&](char16_t u) { out.push_back(u); });
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Replacing bad values first lets the branches below assume an encodable code point; FromUtf16
    // relies on this for lone surrogates.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // The top four bits go in the lead byte and six in each of the others: U+20AC becomes E2
        // 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string FromUtf16(std::u16string_view units) {
    std::string out;
    // A lower bound only, as a unit can need up to three bytes; the string grows when it must.
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            AppendUtf8(out, cp);
            // Skips the low half, which would otherwise be read again as a lone surrogate.
            ++i;
        } else {
            AppendUtf8(out, u);  // lone surrogates become U+FFFD there
        }
    }
    return out;
}

namespace {

char32_t LowerOf(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 32;  // Latin-1 capitals, not the sign ×
    // Must come before the pair rule below, which would turn U+0130 into U+0131.
    if (c == 0x130) return 'i';                      // İ
    if (c == 0x178) return 0xFF;                     // Ÿ
    if (c >= 0x100 && c <= 0x137) return c | 1;      // pairs: even capital, odd small
    // Here the parity flips: capitals are odd and the small letter follows, so 0x139 maps to
    // 0x13A. The gaps at 0x138 and 0x149 are letters without a partner in these ranges.
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x410 && c <= 0x42F) return c + 32;  // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

char32_t UpperOf(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // Also leaves ß (0xDF) alone, as its capital form "SS" would not be one code point.
    if (c < 0xE0) return c;
    if (c <= 0xFE) return c == 0xF7 ? c : c - 32;  // not the sign ÷
    if (c == 0xFF) return 0x178;
    // Handled before the pair rule, which would give U+0130 instead.
    if (c == 0x131) return 'I';  // ı
    if (c >= 0x100 && c <= 0x137) return (c & 1) ? c - 1 : c;
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : c - 1;
    if (c >= 0x14A && c <= 0x177) return (c & 1) ? c - 1 : c;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c : c - 1;
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
    // Both sigmas share one capital, so lowering an upper-cased word gives 0x3C3 even where it had
    // the final form.
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

// The result can differ in length from the input: İ shrinks from two bytes to one, while a stray
// byte grows to the three of U+FFFD.
template <class Map>
std::string MapCase(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            // Both maps keep ASCII within ASCII, so one byte is always enough and decoding can be
            // skipped.
            out.push_back(static_cast<char>(map(b)));
            ++pos;
            continue;
        }
        AppendUtf8(out, map(detail::DecodeUtf8(text, pos)));
    }
    return out;
}

}  // namespace

std::string ToLower(std::string_view text) { return MapCase(text, LowerOf); }
std::string ToUpper(std::string_view text) { return MapCase(text, UpperOf); }

}  // namespace Text
