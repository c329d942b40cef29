#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers as text. Two formats:
//  - the server's number format for numbers the database keeps as text (settings
//    values, class coefficients, skill decimals, buff seconds): the decimal
//    separator is the comma, "1,5";
//  - the invariant format, with a point, "1.5".
// Accepted text in both: optional blanks around, an optional sign, digits with at
// most one decimal separator (at least one digit in all), an optional exponent
// ("1,5E3"). No group separators: a point in comma text is an error rather than a
// silent factor of ten. Integers are plain decimal digits with an optional sign.
namespace Numbers {

// --- comma decimal --------------------------------------------------------------
// Throw std::invalid_argument for text that is no number, std::out_of_range when the
// value does not fit (values too small for the type become zero).
float ParseCommaFloat(std::string_view text);
double ParseCommaDouble(std::string_view text);
std::optional<float> TryParseCommaFloat(std::string_view text);
// The loaders of decimal columns: every "." becomes "," first, then ParseCommaFloat.
float ParseDecimalText(std::string_view text);
// Shortest text that reads back to the same float, with the comma ("12,5", "0,0095",
// "1E+20"), the float's default text form.
std::string FormatCommaFloat(float v);

// --- invariant ------------------------------------------------------------------
std::optional<std::int32_t> TryParseInt(std::string_view text);
std::optional<std::int64_t> TryParseInt64(std::string_view text);
std::optional<float> TryParseFloat(std::string_view text);
std::optional<double> TryParseDouble(std::string_view text);
// Throwing forms for loads where a bad number fails the whole load.
std::int32_t ParseInt(std::string_view text);
std::int64_t ParseInt64(std::string_view text);
float ParseFloat(std::string_view text);
// Forms that give the default on bad text and never throw.
inline std::int32_t ParseIntOr(std::string_view text, std::int32_t fallback) {
    return TryParseInt(text).value_or(fallback);
}
inline std::int64_t ParseInt64Or(std::string_view text, std::int64_t fallback) {
    return TryParseInt64(text).value_or(fallback);
}
inline float ParseFloatOr(std::string_view text, float fallback) { return TryParseFloat(text).value_or(fallback); }
// Shortest round-trip text with a point ("12.5", "1E-05").
std::string FormatFloat(float v);
std::string FormatDouble(double v);

}  // namespace Numbers
