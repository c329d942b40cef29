/*
 * Converts text to floats, doubles and integers and back, with the decimal separator as a
 * parameter so that comma and point formats share one implementation. The parsers report a Fail
 * code, which thin wrappers turn into an exception or an empty optional. Real numbers are first
 * rewritten into the point form that std::from_chars reads. Formatting goes the other way,
 * splitting the shortest scientific text into digits and exponent and laying them out again.
 * Nothing is kept between calls.
 */
#include "platform/engine/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace Numbers {
namespace {

// Syntax and Range stay apart so that the throwing wrappers can pick invalid_argument or
// out_of_range; the optional-returning ones treat both alike.
enum class Fail { None, Syntax, Range };

// The range '\t' to '\r' also covers line feed, vertical tab and form feed, and does not depend on
// the locale.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes out only when it returns None, so a failed parse leaves the caller's value as it was.
template <class T>
Fail ParseReal(std::string_view text, char separator, T& out) {
    const std::string_view s = Trim(text);
    std::size_t i = 0;
    std::string normal;  // what from_chars reads: sign, digits, '.', exponent
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        // A plus sign is dropped here because from_chars does not accept one.
        if (negative) normal.push_back('-');
        ++i;
    }
    // Both counts and firstNonZero ignore the separator: "0,00950" gives intDigits 1 and
    // firstNonZero 3.
    std::size_t digits = 0, intDigits = 0, firstNonZero = std::string::npos;
    bool seenSeparator = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i])) {
            if (s[i] != '0' && firstNonZero == std::string::npos) firstNonZero = digits;
            ++digits;
            if (!seenSeparator) ++intDigits;
            normal.push_back(s[i]);
        } else if (s[i] == separator && !seenSeparator) {
            seenSeparator = true;
            normal.push_back('.');
        } else {
            // A second separator also lands here, and the end check further down then rejects text
            // such as "1,2,3".
            break;
        }
    }
    // Catches empty text, a lone sign or separator, and words such as "NaN", which from_chars
    // would otherwise read.
    if (digits == 0) return Fail::Syntax;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        normal.push_back('e');
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            expNegative = s[i] == '-';
            normal.push_back(s[i]);
            ++i;
        }
        const std::size_t start = i;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            normal.push_back(s[i]);
            // Growth stops once the value reaches 1e9, so a very long exponent cannot overflow;
            // its digits still go to from_chars in full.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (i == start) return Fail::Syntax;
        if (expNegative) exponent = -exponent;
    }
    if (i != s.size()) return Fail::Syntax;

    T value{};
    const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (end != normal.data() + normal.size()) return Fail::Syntax;
    if (ec == std::errc::result_out_of_range) {
        // Decimal exponent of the leading digit tells overflow from underflow.
        const long long lead = static_cast<long long>(intDigits) - static_cast<long long>(firstNonZero) - 1 + exponent;
        if (lead >= 0) return Fail::Range;
        // The sign survives underflow: "-1e-60" gives negative zero.
        out = negative ? -T(0) : T(0);
        return Fail::None;
    }
    if (ec != std::errc()) return Fail::Syntax;
    out = value;
    return Fail::None;
}

template <class T>
T ParseRealOrThrow(std::string_view text, char separator) {
    T v{};
    switch (ParseReal(text, separator, v)) {
        case Fail::None: return v;
        case Fail::Range: throw std::out_of_range("number out of range: \"" + std::string(text) + "\"");
        case Fail::Syntax: break;
    }
    throw std::invalid_argument("not a number: \"" + std::string(text) + "\"");
}

template <class T>
std::optional<T> TryParseReal(std::string_view text, char separator) {
    T v{};
    if (ParseReal(text, separator, v) != Fail::None) return std::nullopt;
    return v;
}

template <class Int>
Fail ParseInteger(std::string_view text, Int& out) {
    std::string_view s = Trim(text);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // Without this check "+-1" would pass, since from_chars accepts the minus left after the
        // plus is removed.
        if (!s.empty() && s.front() == '-') return Fail::Syntax;
    }
    if (s.empty() || (s.front() == '-' && s.size() == 1)) return Fail::Syntax;
    Int v{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) return Fail::Range;
    // Digits followed by anything else, as in "12a" or "1.0", stop from_chars early and are
    // refused.
    if (ec != std::errc() || end != s.data() + s.size()) return Fail::Syntax;
    out = v;
    return Fail::None;
}

template <class Int>
Int ParseIntegerOrThrow(std::string_view text) {
    Int v{};
    switch (ParseInteger(text, v)) {
        case Fail::None: return v;
        case Fail::Range: throw std::out_of_range("integer out of range: \"" + std::string(text) + "\"");
        case Fail::Syntax: break;
    }
    throw std::invalid_argument("not an integer: \"" + std::string(text) + "\"");
}

// The float's default text: the shortest digits that read back to the same value,
// fixed notation unless the exponent is large (beyond the type's precision, 7 for
// float and 15 for double) or the value is below 1E-04.
template <class T>
std::string FormatReal(T v, char separator, int precision) {
    // NaN and infinity leave first because their to_chars text has no exponent for the stoi below
    // to read.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    // 12.5 becomes "1.25e+01", hence digits "125" and exponent 1. The longest double text takes 24
    // characters, so the buffer cannot run out.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    std::size_t i = 0;
    if (sci[0] == '-') {
        out.push_back('-');
        i = 1;
    }
    std::string digits;
    for (; i < sci.size() && sci[i] != 'e'; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    const int exponent = std::stoi(std::string(sci.substr(i + 1)));
    // The sign is already in out, so negative zero gives "-0".
    if (digits == "0") return out + "0";
    const int digPos = exponent + 1;  // digits before the decimal point
    // Digits beyond the precision widen the fixed range: 16777216 has eight and stays fixed, while
    // 1e7 has one digit, needs eight places and becomes "1E+07".
    const int maxDigits = std::max(static_cast<int>(digits.size()), precision);
    if (digPos > maxDigits || digPos < -3) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back(separator);
            out.append(digits, 1, std::string::npos);
        }
        const int e = digPos - 1;
        out.push_back('E');
        out.push_back(e < 0 ? '-' : '+');
        std::string ed = std::to_string(e < 0 ? -e : e);
        if (ed.size() < 2) ed.insert(0, "0");
        return out + ed;
    }
    // 0.0095 has digits "95" and digPos -2, so two zeros follow the separator.
    if (digPos <= 0) {
        out += "0";
        out.push_back(separator);
        out.append(static_cast<std::size_t>(-digPos), '0');
        return out + digits;
    }
    const auto whole = static_cast<std::size_t>(digPos);
    if (digits.size() <= whole) {
        out += digits;
        // 150 has digits "15" and three whole places, so one zero is appended.
        out.append(whole - digits.size(), '0');
        return out;
    }
    out.append(digits, 0, whole);
    out.push_back(separator);
    out.append(digits, whole, std::string::npos);
    return out;
}

}  // namespace

float ParseCommaFloat(std::string_view text) { return ParseRealOrThrow<float>(text, ','); }
double ParseCommaDouble(std::string_view text) { return ParseRealOrThrow<double>(text, ','); }
std::optional<float> TryParseCommaFloat(std::string_view text) { return TryParseReal<float>(text, ','); }

// Works on a copy. Text that mixes both signs, such as "1.000,5", ends up with two commas and
// throws.
float ParseDecimalText(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '.') c = ',';
    return ParseCommaFloat(s);
}

std::string FormatCommaFloat(float v) { return FormatReal(v, ',', 7); }

std::optional<std::int32_t> TryParseInt(std::string_view text) {
    std::int32_t v{};
    if (ParseInteger(text, v) != Fail::None) return std::nullopt;
    return v;
}
std::optional<std::int64_t> TryParseInt64(std::string_view text) {
    std::int64_t v{};
    if (ParseInteger(text, v) != Fail::None) return std::nullopt;
    return v;
}
std::optional<float> TryParseFloat(std::string_view text) { return TryParseReal<float>(text, '.'); }
std::optional<double> TryParseDouble(std::string_view text) { return TryParseReal<double>(text, '.'); }

std::int32_t ParseInt(std::string_view text) { return ParseIntegerOrThrow<std::int32_t>(text); }
std::int64_t ParseInt64(std::string_view text) { return ParseIntegerOrThrow<std::int64_t>(text); }
float ParseFloat(std::string_view text) { return ParseRealOrThrow<float>(text, '.'); }

std::string FormatFloat(float v) { return FormatReal(v, '.', 7); }
std::string FormatDouble(double v) { return FormatReal(v, '.', 15); }

}  // namespace Numbers
