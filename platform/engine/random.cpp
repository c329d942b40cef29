/*
 * Feeds all random values from one Mersenne Twister engine that is created on first use. Unless a
 * seed was set before, the first draw seeds it from the system's random device. Integers are
 * mapped by rejection and modulo, floats by scaling 24 bits, and points by rejecting those outside
 * the shape, so the number of raw draws per call can vary.
 */
#include "platform/engine/random.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr std::uint32_t kTestSeed = 5489u;  // std::mt19937's own default

// Shared by Engine and Seed, so that a seed set before the first draw is not replaced by a device
// seed.
bool& Seeded() {
    static bool seeded = false;
    return seeded;
}
}  // namespace

std::mt19937& Random::Engine() {
    static std::mt19937 engine;
    if (!Seeded()) {
        std::random_device device;
        engine.seed(device());
        Seeded() = true;
    }
    return engine;
}

void Random::Seed(std::uint32_t seed) {
    // Set before Engine() is called; otherwise that call would first seed from the device.
    Seeded() = true;
    Engine().seed(seed);
}

void Random::ResetForTests() { Seed(kTestSeed); }

std::uint32_t Random::Below(std::uint32_t bound) {
    // Rejection keeps every value equally likely; the rejected band is below bound.
    const std::uint32_t limit = static_cast<std::uint32_t>(-bound) % bound;  // 2^32 mod bound
    for (;;) {
        const std::uint32_t r = Engine()();
        if (r >= limit) return r % bound;
    }
}

int Random::Range(int min, int maxExclusive) {
    if (min == maxExclusive) return min;
    if (min < maxExclusive) {
        // The 64-bit subtraction lets the widest span, INT32_MIN to INT32_MAX, come out as
        // 4294967295, which still fits 32 unsigned bits.
        const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - min);
        return static_cast<int>(static_cast<std::int64_t>(min) + Below(span));
    }
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(min) - maxExclusive);
    // Range(5, 2) has span 3 and yields 5, 4 or 3.
    return static_cast<int>(static_cast<std::int64_t>(min) - Below(span));
}

float Random::value() {
    // 24 random bits over 2^24 - 1: evenly spaced floats that include 0 and 1 exactly.
    return static_cast<float>(Engine()() >> 8) * (1.0f / 16777215.0f);
}

float Random::Range(float min, float maxInclusive) {
    const float t = value();
    const float lo = std::min(min, maxInclusive);
    const float hi = std::max(min, maxInclusive);
    // Returned directly, because rounding in the formula below could miss the end by a little.
    if (t >= 1.0f) return maxInclusive;
    return std::clamp(min + (maxInclusive - min) * t, lo, hi);
}

// Draws from the enclosing cube until a point falls inside; about 52 percent do. Scaling outside
// points inward instead would make the distribution uneven.
Vector3 Random::insideUnitSphere() {
    for (;;) {
        const float x = value() * 2.0f - 1.0f;
        const float y = value() * 2.0f - 1.0f;
        const float z = value() * 2.0f - 1.0f;
        if (x * x + y * y + z * z <= 1.0f) return Vector3{x, y, z};
    }
}

Vector2 Random::insideUnitCircle() {
    for (;;) {
        const float x = value() * 2.0f - 1.0f;
        const float y = value() * 2.0f - 1.0f;
        if (x * x + y * y <= 1.0f) return Vector2{x, y};
    }
}
