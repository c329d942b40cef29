#pragma once
// Column-major 4x4 matrices as OpenGL takes them. The world is left-handed (x right, y up,
// z forward) and so is view space: a camera looks along +z.
#include <array>

#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

struct Mat4 {
    std::array<float, 16> m{};  // m[col * 4 + row]

    static Mat4 Identity();
    // Translation, then rotation, then scale, as a transform places its object.
    static Mat4 TRS(Vector3 t, Quaternion r, Vector3 s);
    // The inverse of a camera's pose (rotation and position only).
    static Mat4 View(Vector3 position, Quaternion rotation);
    // Maps view-space depth near..far to clip depth -1..1, the same frustum Camera projects with.
    static Mat4 Perspective(float fovYDeg, float aspect, float nearPlane, float farPlane);
    static Mat4 Orthographic(float halfWidth, float halfHeight, float nearPlane, float farPlane);

    float& at(int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }
    float at(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }
    friend Mat4 operator*(const Mat4& a, const Mat4& b);
    // x, y, z, w of the product with (p, 1).
    std::array<float, 4> Apply(Vector3 p) const;
};
