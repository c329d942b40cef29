#pragma once
#include "platform/math/vector.h"

// Rotations. Euler angles are in degrees and are applied z first, then x, then y
// (roll, pitch, yaw); eulerAngles() gives each angle normalised to 0..360.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static const Quaternion identity;
    static constexpr Quaternion Identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    // Rotation of angleDeg degrees around axis (axis need not be unit length).
    static Quaternion AngleAxis(float angleDeg, Vector3 axis);
    // Rotation whose forward (z) looks along forward with its up as close to up as possible.
    // Identity when forward is zero.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up);
    // Rotation that turns direction from into direction to.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    static Quaternion Inverse(Quaternion q);
    static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // Angle in degrees between two rotations, 0..180.
    static float Angle(Quaternion a, Quaternion b);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);  // t clamped to 0..1
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);  // normalised, t clamped
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
    static Quaternion Normalize(Quaternion q);

    // Degrees, each in 0..360.
    Vector3 eulerAngles() const;
    Vector3 EulerAngles() const { return eulerAngles(); }
    Quaternion normalized() const { return Normalize(*this); }

    std::string ToString() const;
};

inline constexpr Quaternion Quaternion::identity{0.0f, 0.0f, 0.0f, 1.0f};

// Composition: (a * b) rotates by b first, then by a.
Quaternion operator*(Quaternion a, Quaternion b);
// The vector rotated by the rotation.
Vector3 operator*(Quaternion q, Vector3 v);
// Equal when the rotations are the same to within rounding (dot product above 1 - 1e-6).
bool operator==(Quaternion a, Quaternion b);
inline bool operator!=(Quaternion a, Quaternion b) { return !(a == b); }
