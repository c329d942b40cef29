#pragma once
#include <cstdint>
#include <random>

#include "platform/math/vector.h"

// The one process-wide random source. Every draw in the game goes through it so
// that a test can seed it and replay the same sequence. Mappings from the raw
// engine to ranges are our own (not std distributions) so a seed gives the same
// values with every standard library.
class Random {
public:
    // Integer in [min, maxExclusive); min when the two are equal. With min greater
    // than max the range is taken the other way round: (maxExclusive, min].
    static int Range(int min, int maxExclusive);
    // Float in [min, maxInclusive] (the bounds may come in either order).
    static float Range(float min, float maxInclusive);
    // Float in [0, 1], both ends included.
    static float value();
    // A point inside (or on) the unit sphere / unit circle, uniformly distributed.
    static Vector3 insideUnitSphere();
    static Vector2 insideUnitCircle();

    static void Seed(std::uint32_t seed);
    // Back to the fixed start state that tests rely on.
    static void ResetForTests();

private:
    static std::mt19937& Engine();
    static std::uint32_t Below(std::uint32_t bound);  // uniform in [0, bound), bound > 0
};
