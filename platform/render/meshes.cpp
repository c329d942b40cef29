#include "platform/render/meshes.h"

#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979f;

void Vertex(MeshData& m, Vector3 p, Vector3 n, float u, float v) {
    m.vertices.insert(m.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, u, v});
}

MeshData Cube() {
    MeshData m;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& n : normals) {
        // Two axes across the face, chosen so that the winding is the same on every face.
        Vector3 a = std::abs(n.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        Vector3 b = Vector3::Cross(n, a);
        auto base = static_cast<std::uint32_t>(m.vertexCount());
        for (int i = 0; i < 4; ++i) {
            float sa = (i == 1 || i == 2) ? 0.5f : -0.5f, sb = (i >= 2) ? 0.5f : -0.5f;
            Vertex(m, n * 0.5f + a * sa + b * sb, n, sa + 0.5f, sb + 0.5f);
        }
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

// A sphere of radius r whose upper half is lifted by `lift` and lower half lowered by it:
// lift 0 is a sphere, lift 0.5 with r 0.5 the capsule.
MeshData Rounded(float r, float lift) {
    MeshData m;
    const int rings = 16, segs = 20;
    for (int i = 0; i <= rings; ++i) {
        float v = static_cast<float>(i) / rings;
        float phi = v * kPi;  // 0 at the top
        float y = std::cos(phi), s = std::sin(phi);
        float off = i < rings / 2 ? lift : i > rings / 2 ? -lift : 0.0f;
        for (int k = 0; k <= segs; ++k) {
            float u = static_cast<float>(k) / segs;
            float th = u * 2 * kPi;
            Vector3 n{s * std::cos(th), y, s * std::sin(th)};
            Vertex(m, {n.x * r, n.y * r + off, n.z * r}, n, u, 1 - v);
        }
        if (i == rings / 2 && lift > 0) {
            // The equator twice: once for each cap, so that the side is a straight cylinder.
            for (int k = 0; k <= segs; ++k) {
                float u = static_cast<float>(k) / segs;
                float th = u * 2 * kPi;
                Vector3 n{std::cos(th), 0, std::sin(th)};
                Vertex(m, {n.x * r, -lift, n.z * r}, n, u, 0.5f);
            }
        }
    }
    int rows = rings + 1 + (lift > 0 ? 1 : 0);
    for (int i = 0; i + 1 < rows; ++i)
        for (int k = 0; k < segs; ++k) {
            auto a = static_cast<std::uint32_t>(i * (segs + 1) + k), b = a + static_cast<std::uint32_t>(segs + 1);
            m.indices.insert(m.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    return m;
}

MeshData Flat(bool plane) {
    MeshData m;
    float h = plane ? 5.0f : 0.5f;
    Vector3 n = plane ? Vector3::up : Vector3::back;
    for (int i = 0; i < 4; ++i) {
        float sa = (i == 1 || i == 2) ? h : -h, sb = (i >= 2) ? h : -h;
        Vector3 p = plane ? Vector3(sa, 0, sb) : Vector3(sa, sb, 0);
        Vertex(m, p, n, sa / (2 * h) + 0.5f, sb / (2 * h) + 0.5f);
    }
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}
}  // namespace

MeshData MakePrimitive(Primitive p) {
    switch (p) {
        case Primitive::Cube: return Cube();
        case Primitive::Capsule: return Rounded(0.5f, 0.5f);
        case Primitive::Sphere: return Rounded(0.5f, 0.0f);
        case Primitive::Plane: return Flat(true);
        case Primitive::Quad:
        case Primitive::Count: break;
    }
    return Flat(false);
}
