/*
 * Builds the matrices that take a point from an object's own space through view space to clip
 * space. Each builder starts from a zero-filled Mat4 and writes just the cells that can differ
 * from zero. Points are columns, so in a * b the right-hand matrix acts first, and Apply returns w
 * undivided for the caller to divide by.
 */
#include "platform/render/mat4.h"

#include <cmath>

#include "platform/math/mathf.h"

Mat4 Mat4::Identity() {
    Mat4 r;
    for (int i = 0; i < 4; ++i) r.at(i, i) = 1.0f;
    return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

std::array<float, 4> Mat4::Apply(Vector3 p) const {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row) out[static_cast<std::size_t>(row)] = at(row, 0) * p.x + at(row, 1) * p.y + at(row, 2) * p.z + at(row, 3);
    return out;
}

// Each column is a rotated axis times its own scale, which equals translation * rotation * scale
// without the two products.
Mat4 Mat4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    Vector3 ax = q * Vector3::right, ay = q * Vector3::up, az = q * Vector3::forward;
    Mat4 r;
    r.at(0, 0) = ax.x * s.x; r.at(1, 0) = ax.y * s.x; r.at(2, 0) = ax.z * s.x;
    r.at(0, 1) = ay.x * s.y; r.at(1, 1) = ay.y * s.y; r.at(2, 1) = ay.z * s.y;
    r.at(0, 2) = az.x * s.z; r.at(1, 2) = az.y * s.z; r.at(2, 2) = az.z * s.z;
    r.at(0, 3) = t.x; r.at(1, 3) = t.y; r.at(2, 3) = t.z;
    r.at(3, 3) = 1.0f;
    return r;
}

Mat4 Mat4::View(Vector3 p, Quaternion q) {
    // Rows are the camera's axes: the transpose of its rotation, then the moved origin.
    Vector3 ax = q * Vector3::right, ay = q * Vector3::up, az = q * Vector3::forward;
    Mat4 r;
    Vector3 axes[3] = {ax, ay, az};
    for (int row = 0; row < 3; ++row) {
        Vector3 a = axes[row];
        r.at(row, 0) = a.x; r.at(row, 1) = a.y; r.at(row, 2) = a.z;
        // Minus the dot product of axis and position, so the camera's own position maps to the
        // origin.
        r.at(row, 3) = -(a.x * p.x + a.y * p.y + a.z * p.z);
    }
    r.at(3, 3) = 1.0f;
    return r;
}

Mat4 Mat4::Perspective(float fovYDeg, float aspect, float n, float f) {
    float t = std::tan(fovYDeg * 0.5f * Mathf::Deg2Rad);
    Mat4 r;
    r.at(0, 0) = 1.0f / (t * aspect);
    r.at(1, 1) = 1.0f / t;
    // With n = 1 and f = 3 this row is 2 and -3: depth 1 gives -1 / 1 = -1, depth 3 gives 3 / 3 =
    // 1.
    r.at(2, 2) = (f + n) / (f - n);
    r.at(2, 3) = -2.0f * f * n / (f - n);
    r.at(3, 2) = 1.0f;  // w = view depth
    return r;
}

Mat4 Mat4::Orthographic(float hw, float hh, float n, float f) {
    Mat4 r;
    r.at(0, 0) = 1.0f / hw;
    r.at(1, 1) = 1.0f / hh;
    r.at(2, 2) = 2.0f / (f - n);
    r.at(2, 3) = -(f + n) / (f - n);
    r.at(3, 3) = 1.0f;
    return r;
}
