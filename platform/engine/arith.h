#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

// Integer arithmetic that wraps by design (the stable hash, counters), rounding
// and float-to-int conversion. Signed overflow is undefined in C++, so wrapping
// goes through unsigned arithmetic explicitly.
namespace Arith {

constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
constexpr std::int64_t WrapAdd64(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// Nearest integer value, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), in the
// default rounding mode. Not std::round, which takes halves away from zero.
inline float RoundHalfEven(float v) { return std::nearbyint(v); }
inline double RoundHalfEven(double v) { return std::nearbyint(v); }

// Float to integer, truncating toward zero. NaN and values whose truncation does not
// fit the target type throw std::out_of_range (a plain cast would be undefined).
template <class Int, class Float>
Int TruncateChecked(Float v) {
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    // Both bounds are powers of two, so they are exact in any float type:
    // [-2^digits, 2^digits) for signed types, [0, 2^digits) for unsigned ones.
    const Float highBound = std::ldexp(Float(1), std::numeric_limits<Int>::digits);
    const Float lowBound = std::is_signed_v<Int> ? -highBound : Float(0);
    const Float t = std::trunc(v);
    if (!(t >= lowBound && t < highBound))
        throw std::out_of_range("float value " + std::to_string(v) + " does not fit the integer type");
    return static_cast<Int>(t);
}

inline std::int32_t ToInt(float v) { return TruncateChecked<std::int32_t>(v); }
inline std::int32_t ToInt(double v) { return TruncateChecked<std::int32_t>(v); }
inline std::int64_t ToInt64(double v) { return TruncateChecked<std::int64_t>(v); }

// Round half to even, then convert (checked as above).
inline std::int32_t RoundToInt(float v) { return TruncateChecked<std::int32_t>(std::nearbyint(v)); }
inline std::int32_t RoundToInt(double v) { return TruncateChecked<std::int32_t>(std::nearbyint(v)); }

}  // namespace Arith
