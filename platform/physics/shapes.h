#pragma once
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

// Collider shapes in world space and the geometry the queries need. Everything here is
// plain maths on values: the broad phase and the components build on it.

// An axis-aligned box given by its centre and half size.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    Bounds() = default;
    Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}
    static Bounds FromMinMax(Vector3 min, Vector3 max);

    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }
    bool Contains(Vector3 p) const;
    bool Intersects(const Bounds& other) const;
    // The point of the box nearest to p (p itself when inside).
    Vector3 ClosestPoint(Vector3 p) const;
    float SqrDistance(Vector3 p) const;
    void Encapsulate(Vector3 p);
    void Encapsulate(const Bounds& b);
    void Expand(float amount);  // grows the full size by amount on each axis
};

struct Ray {
    Vector3 origin;
    Vector3 direction;  // normalised on construction

    Ray() = default;
    Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.Normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class ShapeType { Sphere, Capsule, Box };

// A collider's shape placed in the world. Sphere: center, radius. Capsule: the segment
// p0..p1 swept by radius. Box: center, unit axes, half extents along them.
struct WorldShape {
    ShapeType type = ShapeType::Sphere;
    Vector3 center;
    float radius = 0.5f;
    Vector3 p0, p1;
    Vector3 axis[3] = {Vector3::right, Vector3::up, Vector3::forward};
    Vector3 half = {0.5f, 0.5f, 0.5f};

    static WorldShape Sphere(Vector3 center, float radius);
    static WorldShape Capsule(Vector3 p0, Vector3 p1, float radius);
    static WorldShape Box(Vector3 center, Quaternion rotation, Vector3 halfExtents);

    Bounds bounds() const;
    // The point on or in the shape nearest to p (p itself when inside).
    Vector3 ClosestPoint(Vector3 p) const;
    bool Contains(Vector3 p) const;
};

// The first crossing of the shape's surface along the ray within maxDistance. A ray that
// starts inside the shape does not hit it.
bool RaycastShape(const WorldShape& s, const Ray& ray, float maxDistance, float& distance, Vector3& normal);
bool OverlapSphereShape(const WorldShape& s, Vector3 center, float radius);
bool OverlapShapes(const WorldShape& a, const WorldShape& b);

// How far the test above is from changing its answer for this pair, for a caller that wants to
// skip it until the shapes have moved that far between them: a distance in world units that no
// point of either shape can cross without the answer possibly changing, after an allowance for
// the test's rounding. When it is above zero, touching is set to the test's answer for the
// shapes as they are. Zero when there is no such margin: the pair is near its boundary, or the
// pairing has no cheap measure (capsules or boxes against boxes).
double ContactMargin(const WorldShape& a, const WorldShape& b, bool& touching);
// The same with ShapeMagnitude of each shape known already.
double ContactMargin(const WorldShape& a, const WorldShape& b, float magnitudeA, float magnitudeB, bool& touching);
// The largest magnitude of the shape's coordinates plus its size, which the margin's rounding
// allowance grows with.
float ShapeMagnitude(const WorldShape& s);
// A bound on how far any point of the shape moved from one placement to the other (the same
// kind of shape), radius and size changes included; not finite when either is not.
double ShapeDrift(const WorldShape& from, const WorldShape& to);

// Closest points between segments p1..q1 and p2..q2; returns the squared distance.
float SegmentSegmentSqr(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2, Vector3& c1, Vector3& c2);
Vector3 ClosestPointOnSegment(Vector3 a, Vector3 b, Vector3 p);
