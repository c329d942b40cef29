/*
 * Implements the float helpers that need more than one expression or a range check. The int
 * conversions round first and then pass through one checked cast. The angle functions work in
 * degrees and build on Repeat, which wraps a difference into one turn before the shorter way is
 * chosen.
 */
#include "platform/math/mathf.h"

#include <stdexcept>
#include <string>

namespace {
int CheckedInt(float v, const char* what) {
    // 2147483648 is exact in float; every float below it fits an int.
    if (!(v >= -2147483648.0f && v < 2147483648.0f))
        throw std::out_of_range(std::string(what) + ": value out of int range");
    return static_cast<int>(v);
}
}  // namespace

float Mathf::InverseLerp(float a, float b, float v) {
    if (a != b) return Clamp01((v - a) / (b - a));
    return 0.0f;
}

float Mathf::MoveTowards(float current, float target, float maxDelta) {
    // Returns the target itself, so repeated steps end exactly on it without overshooting.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

bool Mathf::Approximately(float a, float b) {
    // The second term matters near zero: there the relative tolerance is 0, and the strict < would
    // call 0 and 0 different.
    return std::fabs(b - a) < Max(1e-6f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

int Mathf::RoundToInt(float v) { return CheckedInt(std::nearbyint(v), "RoundToInt"); }
int Mathf::FloorToInt(float v) { return CheckedInt(std::floor(v), "FloorToInt"); }
int Mathf::CeilToInt(float v) { return CheckedInt(std::ceil(v), "CeilToInt"); }

// The clamp catches rounding just outside the range; the result can still equal length. A length
// of 0 gives NaN.
float Mathf::Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }

float Mathf::PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    // For length 3 and t = 4: Repeat gives 4, then 3 - |4 - 3| = 2, on the way back down.
    return length - std::fabs(t - length);
}

float Mathf::DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    // From 10 to 350 the wrapped difference is 340, which becomes -20. Exactly 180 stays positive.
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float Mathf::MoveTowardsAngle(float current, float target, float maxDelta) {
    float d = DeltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    // Unwraps the target so the step takes the short way: from 350 towards 10 with a step of 5,
    // the target becomes 370 and the result 355. The result is not wrapped, so it can pass 360.
    target = current + d;
    return MoveTowards(current, target, maxDelta);
}

float Mathf::LerpAngle(float a, float b, float t) {
    float d = Repeat(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return a + d * Clamp01(t);
}

float Mathf::SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    // Eases both ends: t = 0.25 becomes -0.03125 + 0.1875 = 0.15625.
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}
