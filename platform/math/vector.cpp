/*
 * Does the vector arithmetic that is too long to sit inline in the header, in matching two- and
 * three-component versions. The functions take their vectors by value and keep no state, so they
 * can be called in any order. Inputs with no usable direction, such as zero-length vectors, are
 * caught before a division and give a defined result: zero, the input itself or an angle of 0. The
 * navigation agent relies on this for its steps, distances and braking.
 */
#include "platform/math/vector.h"

#include <algorithm>
#include <cstdio>

#include "platform/math/mathf.h"

namespace {
// Compared with a squared distance, so it stands for a gap of about 1e-5. Vectors 5e-6 apart are
// equal (2.5e-11), those 2e-5 apart are not (4e-10).
constexpr float kEqualSqr = 9.9999994e-11f;
// Compared with a plain length, unlike kEqualSqr.
constexpr float kNormalizeMin = 1e-5f;
constexpr float kSqrEpsilon = 1e-15f;
}  // namespace

bool operator==(Vector2 a, Vector2 b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return dx * dx + dy * dy < kEqualSqr;
}

// Not transitive: a can equal b and b equal c while a and c differ, so it does not suit keys or
// sorting. A vector holding NaN equals nothing, itself included.
bool operator==(Vector3 a, Vector3 b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < kEqualSqr;
}

Vector2 Vector2::Normalized() const {
    float m = Magnitude();
    if (m > kNormalizeMin) return *this / m;
    return zero;
}

float Vector2::Distance(Vector2 a, Vector2 b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Vector2 Vector2::LerpUnclamped(Vector2 a, Vector2 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The sign test on maxDistanceDelta is needed because squaring loses the sign: a negative step
// must move away from the target, not snap to it. From (0, 0) to (3, 4) with step 1, dist is 5 and
// the result (0.6, 0.8).
Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    float tx = target.x - current.x;
    float ty = target.y - current.y;
    float sq = tx * tx + ty * ty;
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    float dist = std::sqrt(sq);
    return {current.x + tx / dist * maxDistanceDelta, current.y + ty / dist * maxDistanceDelta};
}

Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
    float sq = v.SqrMagnitude();
    if (sq > maxLength * maxLength) {
        float m = std::sqrt(sq);
        return {v.x / m * maxLength, v.y / m * maxLength};
    }
    return v;
}

Vector2 Vector2::Min(Vector2 a, Vector2 b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }
Vector2 Vector2::Max(Vector2 a, Vector2 b) { return {std::max(a.x, b.x), std::max(a.y, b.y)}; }

float Vector2::Angle(Vector2 from, Vector2 to) {
    float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denom < kSqrEpsilon) return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos would return NaN.
    float dot = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(dot) * Mathf::Rad2Deg;
}

std::string Vector2::ToString() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", x, y);
    return buf;
}

Vector3 Vector3::Normalized() const {
    float m = Magnitude();
    if (m > kNormalizeMin) return *this / m;
    return zero;
}

// Swapping a and b flips the sign. right x up gives forward (0, 0, 1).
Vector3 Vector3::Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vector3::Distance(Vector3 a, Vector3 b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

// t outside 0..1 extrapolates: from 2 to 6 with t = 1.5 gives 8.
Vector3 Vector3::LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    float tx = target.x - current.x;
    float ty = target.y - current.y;
    float tz = target.z - current.z;
    float sq = tx * tx + ty * ty + tz * tz;
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    float dist = std::sqrt(sq);
    return {current.x + tx / dist * maxDistanceDelta, current.y + ty / dist * maxDistanceDelta,
            current.z + tz / dist * maxDistanceDelta};
}

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
    float sq = v.SqrMagnitude();
    if (sq > maxLength * maxLength) {
        float m = std::sqrt(sq);
        return {v.x / m * maxLength, v.y / m * maxLength, v.z / m * maxLength};
    }
    return v;
}

Vector3 Vector3::Min(Vector3 a, Vector3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vector3 Vector3::Max(Vector3 a, Vector3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

// Dividing by the squared length means onNormal need not be a unit vector: (2, 3, 0) on (0, 2, 0)
// has d = 6 and sq = 4, giving (0, 3, 0).
Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
    float sq = Dot(onNormal, onNormal);
    if (sq < Mathf::Epsilon) return zero;
    float d = Dot(v, onNormal);
    return {onNormal.x * d / sq, onNormal.y * d / sq, onNormal.z * d / sq};
}

// Subtracts what Project would return, so (2, 3, 0) with normal (0, 2, 0) leaves (2, 0, 0). A
// normal too short to define a plane returns v unchanged.
Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 n) {
    float sq = Dot(n, n);
    if (sq < Mathf::Epsilon) return v;
    float d = Dot(v, n);
    return {v.x - n.x * d / sq, v.y - n.y * d / sq, v.z - n.z * d / sq};
}

float Vector3::Angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denom < kSqrEpsilon) return 0.0f;
    float dot = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(dot) * Mathf::Rad2Deg;
}

// Only the side of axis on which the cross product falls matters, not the axis length. From
// forward to right around up, the cross product is (0, 1, 0), so the angle is +90.
float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    float unsignedAngle = Angle(from, to);
    Vector3 c = Cross(from, to);
    float sign = Mathf::Sign(axis.x * c.x + axis.y * c.y + axis.z * c.z);
    return unsignedAngle * sign;
}

std::string Vector3::ToString() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", x, y, z);
    return buf;
}
