/*
 * Answers contact questions about world-placed spheres, capsules and boxes, along with the
 * axis-aligned boxes that enclose them. Raycasts and overlap tests switch on the shape type and
 * reduce to a few float kernels: point to segment, point to box, segment to segment, segment to
 * box, and box against box. Sphere pairings go through the closest point of the other shape, so
 * that routine decides much of the overlap behaviour. A second, double-precision set of helpers
 * measures how far a pair is from a changed overlap answer, and must stay in step with the float
 * tests it describes. Nothing is kept between calls: results depend on the arguments alone.
 */
#include "platform/physics/shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Mostly compared with squared lengths, so a segment shorter than about 1e-3 collapses to a point.
// The slack in ContactMargin counts on that length, so the two have to change together.
constexpr float kEps = 1e-6f;

float Clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Projects onto the axes without dividing by the half extents, so lengths measured in local space
// are still world lengths. That, and ToWorld undoing it, holds only while the axes are unit length
// and perpendicular.
Vector3 ToLocal(const WorldShape& s, Vector3 p) {
    Vector3 d = p - s.center;
    return {Vector3::Dot(d, s.axis[0]), Vector3::Dot(d, s.axis[1]), Vector3::Dot(d, s.axis[2])};
}

Vector3 ToWorld(const WorldShape& s, Vector3 l) {
    return s.center + s.axis[0] * l.x + s.axis[1] * l.y + s.axis[2] * l.z;
}

float Comp(Vector3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Sphere entry along the ray; false when the origin is inside or the sphere is missed.
bool RaySphere(Vector3 o, Vector3 d, Vector3 c, float r, float& t) {
    // Solves t*t + 2*b*t + k = 0, which assumes d has unit length. From (0,0,-5) along +z at a
    // unit sphere on the origin: b = -5, k = 24, disc = 1, so t = 5 - 1 = 4.
    Vector3 m = o - c;
    float b = Vector3::Dot(m, d);
    float k = Vector3::Dot(m, m) - r * r;
    // k <= 0 puts the origin inside or on the surface; b > 0 means the ray is already heading away
    // from the centre, so both roots would lie behind it.
    if (k <= 0.0f || b > 0.0f) return false;
    float disc = b * b - k;
    if (disc < 0.0f) return false;
    t = -b - std::sqrt(disc);
    if (t < 0.0f) t = 0.0f;
    return true;
}

// Squared distance from a point given in box-local space to the box.
float LocalBoxSqr(Vector3 l, Vector3 half) {
    float s = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float v = Comp(l, i), h = Comp(half, i);
        // Only the overshoot past the nearer face counts: v = 3 with h = 1 gives 2, and a
        // coordinate within the faces gives 0. The sum is therefore zero for points inside the
        // box.
        float e = v < -h ? -h - v : (v > h ? v - h : 0.0f);
        s += e * e;
    }
    return s;
}

float SegmentBoxSqr(const WorldShape& box, Vector3 a, Vector3 b) {
    Vector3 la = ToLocal(box, a), lb = ToLocal(box, b);
    // The distance from a point moving along the segment to a convex box is convex in
    // the segment parameter, so a golden-section search finds its minimum.
    auto f = [&](float t) { return LocalBoxSqr(la + (lb - la) * t, box.half); };
    float lo = 0.0f, hi = 1.0f;
    const float g = 0.618034f;
    float x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    float f1 = f(x1), f2 = f(x2);
    // Each pass keeps 0.618 of the interval and evaluates f once, reusing the other probe. After
    // 48 passes the width is about 1e-10, finer than float can resolve near 1. The lower of the
    // two probes is carried over every time, so the best value seen is not lost.
    for (int i = 0; i < 48; ++i) {
        if (f1 < f2) {
            // The assignments depend on their order: x2 must be handed to hi before x1 overwrites
            // it, and the new x1 needs the new hi.
            hi = x2; x2 = x1; f2 = f1; x1 = hi - g * (hi - lo); f1 = f(x1);
        } else {
            lo = x1; x1 = x2; f1 = f2; x2 = lo + g * (hi - lo); f2 = f(x2);
        }
    }
    // The probes stay strictly between the ends at the start and only close in on them, so the
    // ends are evaluated separately for a minimum that lies at one.
    return std::min({f(0.0f), f(1.0f), f1, f2});
}

// Separating axis test: two boxes are apart exactly when their projections are disjoint on one of
// 15 directions, namely three face normals from each box and nine edge cross products.
bool BoxBox(const WorldShape& a, const WorldShape& b) {
    Vector3 t = b.center - a.center;
    Vector3 axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i) axes[n++] = a.axis[i];
    for (int i = 0; i < 3; ++i) axes[n++] = b.axis[i];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) axes[n++] = Vector3::Cross(a.axis[i], b.axis[j]);
    for (int k = 0; k < n; ++k) {
        Vector3 L = axes[k];
        if (L.SqrMagnitude() < 1e-8f) continue;  // parallel edges: covered by the face axes
        float ra = 0.0f, rb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            ra += Comp(a.half, i) * std::fabs(Vector3::Dot(a.axis[i], L));
            rb += Comp(b.half, i) * std::fabs(Vector3::Dot(b.axis[i], L));
        }
        // L needn't be normalised, since the centre offset and both radii scale with its length.
        // The strict comparison makes boxes that just touch count as overlapping.
        if (std::fabs(Vector3::Dot(t, L)) > ra + rb) return false;
    }
    return true;
}

}  // namespace

// Expects mn <= mx on each axis; swapped corners would give negative extents, and Contains would
// then reject every point. The fields are set directly because the two-argument constructor takes
// a full size.
Bounds Bounds::FromMinMax(Vector3 mn, Vector3 mx) {
    Bounds b;
    b.center = (mn + mx) * 0.5f;
    b.extents = (mx - mn) * 0.5f;
    return b;
}

bool Bounds::Contains(Vector3 p) const {
    Vector3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

// Boxes that share only a face, edge or corner count as intersecting, because the comparisons are
// inclusive.
bool Bounds::Intersects(const Bounds& o) const {
    Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

Vector3 Bounds::ClosestPoint(Vector3 p) const {
    Vector3 mn = min(), mx = max();
    return {Clampf(p.x, mn.x, mx.x), Clampf(p.y, mn.y, mx.y), Clampf(p.z, mn.z, mx.z)};
}

float Bounds::SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).SqrMagnitude(); }

// Grows from the current box, so whatever the box covers beforehand stays covered. When gathering
// points, start from a box made of the first one.
void Bounds::Encapsulate(Vector3 p) { *this = FromMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }

void Bounds::Encapsulate(const Bounds& b) {
    *this = FromMinMax(Vector3::Min(min(), b.min()), Vector3::Max(max(), b.max()));
}

// Half of amount goes on each side: 2 makes the box 2 wider, with each face moving by 1. A
// negative amount shrinks it.
void Bounds::Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }

WorldShape WorldShape::Sphere(Vector3 c, float r) {
    WorldShape s;
    s.type = ShapeType::Sphere;
    s.center = c;
    s.radius = r;
    return s;
}

// The tests read p0, p1 and radius; center is only the derived midpoint. Moving a capsule by
// changing center alone would leave its geometry where it was.
WorldShape WorldShape::Capsule(Vector3 p0, Vector3 p1, float r) {
    WorldShape s;
    s.type = ShapeType::Capsule;
    s.p0 = p0;
    s.p1 = p1;
    s.center = (p0 + p1) * 0.5f;
    s.radius = r;
    return s;
}

// The rotation has to be of unit length for the axes to come out as unit vectors, which the
// projections rely on. radius keeps its default of 0.5 and has no meaning for a box.
WorldShape WorldShape::Box(Vector3 c, Quaternion rot, Vector3 h) {
    WorldShape s;
    s.type = ShapeType::Box;
    s.center = c;
    s.axis[0] = rot * Vector3::right;
    s.axis[1] = rot * Vector3::up;
    s.axis[2] = rot * Vector3::forward;
    // A negative half extent, as from a mirrored scale, describes the same box, while the range
    // checks need -h <= h.
    s.half = {std::fabs(h.x), std::fabs(h.y), std::fabs(h.z)};
    return s;
}

Bounds WorldShape::bounds() const {
    switch (type) {
        case ShapeType::Sphere:
            return Bounds(center, Vector3(radius, radius, radius) * 2.0f);
        case ShapeType::Capsule: {
            Vector3 r(radius, radius, radius);
            return Bounds::FromMinMax(Vector3::Min(p0, p1) - r, Vector3::Max(p0, p1) + r);
        }
        case ShapeType::Box: {
            Vector3 e;
            // The reach along a world axis is the sum of what each box axis contributes. A box
            // with halves of 1 turned 45 degrees about y reaches 0.707 + 0 + 0.707 = 1.414 in x.
            e.x = std::fabs(axis[0].x) * half.x + std::fabs(axis[1].x) * half.y + std::fabs(axis[2].x) * half.z;
            e.y = std::fabs(axis[0].y) * half.x + std::fabs(axis[1].y) * half.y + std::fabs(axis[2].y) * half.z;
            e.z = std::fabs(axis[0].z) * half.x + std::fabs(axis[1].z) * half.y + std::fabs(axis[2].z) * half.z;
            return Bounds(center, e * 2.0f);
        }
    }
    return {};
}

Vector3 ClosestPointOnSegment(Vector3 a, Vector3 b, Vector3 p) {
    Vector3 ab = b - a;
    float dd = ab.SqrMagnitude();
    if (dd < kEps) return a;
    // Clamping the projection keeps the answer on the segment: for a = (0,0,0), b = (4,0,0), p =
    // (6,1,0), t = 24 / 16 = 1.5 becomes 1 and the result is b.
    float t = Clampf(Vector3::Dot(p - a, ab) / dd, 0.0f, 1.0f);
    return a + ab * t;
}

Vector3 WorldShape::ClosestPoint(Vector3 p) const {
    switch (type) {
        case ShapeType::Sphere: {
            Vector3 d = p - center;
            float m = d.Magnitude();
            // Returning here also keeps a point at the very centre, where m is 0, away from the
            // division below.
            if (m <= radius) return p;
            return center + d * (radius / m);
        }
        case ShapeType::Capsule: {
            Vector3 c = ClosestPointOnSegment(p0, p1, p);
            Vector3 d = p - c;
            float m = d.Magnitude();
            if (m <= radius) return p;
            return c + d * (radius / m);
        }
        case ShapeType::Box: {
            Vector3 l = ToLocal(*this, p);
            // Clamping each local axis by itself gives the nearest point because the axes are
            // perpendicular. An inside point passes unclamped, but still makes the trip through
            // local space and can come back with rounding.
            l = {Clampf(l.x, -half.x, half.x), Clampf(l.y, -half.y, half.y), Clampf(l.z, -half.z, half.z)};
            return ToWorld(*this, l);
        }
    }
    return p;
}

bool WorldShape::Contains(Vector3 p) const {
    switch (type) {
        case ShapeType::Sphere: return (p - center).SqrMagnitude() <= radius * radius;
        case ShapeType::Capsule: return (p - ClosestPointOnSegment(p0, p1, p)).SqrMagnitude() <= radius * radius;
        case ShapeType::Box: return LocalBoxSqr(ToLocal(*this, p), half) <= 0.0f;
    }
    return false;
}

// distance and normal are written only on a hit. Ray parameters serve directly as distances, which
// depends on the unit direction the Ray constructor sets up.
bool RaycastShape(const WorldShape& s, const Ray& ray, float maxDistance, float& distance, Vector3& normal) {
    Vector3 o = ray.origin, d = ray.direction;
    if (d.SqrMagnitude() < kEps || s.Contains(o)) return false;
    // Negative means no hit so far; accepted hits are zero or more.
    float best = -1.0f;
    Vector3 bestN;
    switch (s.type) {
        case ShapeType::Sphere: {
            float t;
            if (RaySphere(o, d, s.center, s.radius, t)) {
                best = t;
                bestN = (ray.GetPoint(t) - s.center).Normalized();
            }
            break;
        }
        case ShapeType::Capsule: {
            // The capsule is the union of two end spheres and a cylinder, so the earliest entry
            // into any of them is the entry into the whole. Later entries may lie inside another
            // part.
            auto consider = [&](float t, Vector3 n) {
                if (t >= 0.0f && (best < 0.0f || t < best)) { best = t; bestN = n; }
            };
            float t;
            if (RaySphere(o, d, s.p0, s.radius, t)) consider(t, (ray.GetPoint(t) - s.p0).Normalized());
            if (RaySphere(o, d, s.p1, s.radius, t)) consider(t, (ray.GetPoint(t) - s.p1).Normalized());
            Vector3 ab = s.p1 - s.p0, ao = o - s.p0;
            float dd = ab.SqrMagnitude();
            if (dd > kEps) {
                float md = Vector3::Dot(ao, ab), nd = Vector3::Dot(d, ab);
                // Quadratic for the infinite cylinder, scaled by dd to avoid normalising the axis.
                // For p0 = (0,0,0), p1 = (0,2,0), radius 0.5 and a ray from (-3,1,0) along +x: a =
                // 4, b = -12, c = 35, disc = 4, tc = 2.5, which is x = -0.5.
                float a = dd * Vector3::Dot(d, d) - nd * nd;
                float k = Vector3::Dot(ao, ao) - s.radius * s.radius;
                float c = dd * k - md * md;
                float b = dd * Vector3::Dot(ao, d) - nd * md;
                // a vanishes when the ray runs parallel to the axis. Such a ray can enter from
                // outside only through an end sphere, which is already covered.
                if (std::fabs(a) > kEps) {
                    float disc = b * b - a * c;
                    if (disc >= 0.0f) {
                        float tc = (-b - std::sqrt(disc)) / a;
                        float along = md + tc * nd;
                        // along is the hit's position on the axis times dd, so 0..dd spans p0 to
                        // p1. Hits beyond that range belong to the end spheres.
                        if (tc >= 0.0f && along >= 0.0f && along <= dd) {
                            Vector3 hp = ray.GetPoint(tc);
                            consider(tc, (hp - ClosestPointOnSegment(s.p0, s.p1, hp)).Normalized());
                        }
                    }
                }
            }
            break;
        }
        case ShapeType::Box: {
            Vector3 lo = ToLocal(s, o);
            Vector3 ld = {Vector3::Dot(d, s.axis[0]), Vector3::Dot(d, s.axis[1]), Vector3::Dot(d, s.axis[2])};
            // Slab method: the ray is inside the box where its intervals between the three pairs
            // of faces overlap. tmin is the latest entry and tmax the earliest exit.
            float tmin = 0.0f, tmax = maxDistance;
            int enterAxis = -1;
            float enterSign = 0.0f;
            bool miss = false;
            for (int i = 0; i < 3 && !miss; ++i) {
                float oi = Comp(lo, i), di = Comp(ld, i), h = Comp(s.half, i);
                // A ray parallel to these faces never crosses them, so it misses if it starts
                // outside the slab and is otherwise unconstrained by this axis.
                if (std::fabs(di) < kEps) {
                    if (oi < -h || oi > h) miss = true;
                    continue;
                }
                float t1 = (-h - oi) / di, t2 = (h - oi) / di;
                float sign = -1.0f;
                // t1 starts as the crossing of the -h face, whose outward normal is negative. A
                // ray going the other way meets the +h face first, hence the swap and the flipped
                // sign.
                if (t1 > t2) { std::swap(t1, t2); sign = 1.0f; }
                if (t1 > tmin) { tmin = t1; enterAxis = i; enterSign = sign; }
                if (t2 < tmax) tmax = t2;
                if (tmin > tmax) miss = true;
            }
            if (!miss && enterAxis >= 0) {
                best = tmin;
                bestN = s.axis[enterAxis] * enterSign;
            }
            break;
        }
    }
    if (best < 0.0f || best > maxDistance) return false;
    distance = best;
    normal = bestN;
    return true;
}

bool OverlapSphereShape(const WorldShape& s, Vector3 c, float r) {
    // A centre inside the shape is its own closest point, giving a distance of 0 and an overlap.
    // Exact touching counts too.
    return (s.ClosestPoint(c) - c).SqrMagnitude() <= r * r;
}

float SegmentSegmentSqr(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2, Vector3& c1, Vector3& c2) {
    Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = d1.SqrMagnitude(), e = d2.SqrMagnitude(), f = Vector3::Dot(d2, r);
    float s, t;
    if (a <= kEps && e <= kEps) {
        c1 = p1; c2 = p2;
        return (c1 - c2).SqrMagnitude();
    }
    if (a <= kEps) {
        s = 0.0f;
        t = Clampf(f / e, 0.0f, 1.0f);
    } else {
        float c = Vector3::Dot(d1, r);
        if (e <= kEps) {
            t = 0.0f;
            s = Clampf(-c / a, 0.0f, 1.0f);
        } else {
            float b = Vector3::Dot(d1, d2);
            float denom = a * e - b * b;
            // Nearly parallel segments have no well-defined crossing, so s starts at 0 and t is
            // worked out from it.
            s = denom > kEps ? Clampf((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // Once t is clamped, the earlier s no longer matches it, so s is solved again for the
            // fixed end of the second segment and clamped in turn.
            if (t < 0.0f) { t = 0.0f; s = Clampf(-c / a, 0.0f, 1.0f); }
            else if (t > 1.0f) { t = 1.0f; s = Clampf((b - c) / a, 0.0f, 1.0f); }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
    return (c1 - c2).SqrMagnitude();
}

bool OverlapShapes(const WorldShape& a, const WorldShape& b) {
    if (a.type == ShapeType::Sphere) return OverlapSphereShape(b, a.center, a.radius);
    if (b.type == ShapeType::Sphere) return OverlapSphereShape(a, b.center, b.radius);
    if (a.type == ShapeType::Capsule && b.type == ShapeType::Capsule) {
        Vector3 c1, c2;
        float r = a.radius + b.radius;
        return SegmentSegmentSqr(a.p0, a.p1, b.p0, b.p1, c1, c2) <= r * r;
    }
    // Spheres and capsule pairs are dealt with above, so the other shape must be a box here.
    if (a.type == ShapeType::Capsule) return SegmentBoxSqr(b, a.p0, a.p1) <= a.radius * a.radius;
    if (b.type == ShapeType::Capsule) return SegmentBoxSqr(a, b.p0, b.p1) <= b.radius * b.radius;
    return BoxBox(a, b);
}

namespace {

// The margins are worked out in double precision from the float shapes, so their own rounding
// is far below the allowance made for the float tests.
struct D3 {
    double x, y, z;
};
D3 Dv(Vector3 v) { return {v.x, v.y, v.z}; }
D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(D3 a) { return std::sqrt(Dot(a, a)); }
D3 Along(D3 a, D3 d, double t) { return {a.x + d.x * t, a.y + d.y * t, a.z + d.z * t}; }

// Without branches: which end it settles on follows no pattern a guess could learn.
inline double PointSegment(D3 p, D3 a, D3 b) {
    const D3 ab = Sub(b, a);
    const double dd = Dot(ab, ab);
    // Only a segment of exactly zero length falls back to its first end. The float version does so
    // sooner, a difference that the slack in ContactMargin absorbs.
    double t = dd > 0.0 ? Dot(Sub(p, a), ab) / dd : 0.0;
    t = std::min(std::max(t, 0.0), 1.0);
    return Len(Sub(p, Along(a, ab, t)));
}

double PointBox(D3 p, const WorldShape& box) {
    const D3 d = Sub(p, Dv(box.center));
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        // The absolute value folds opposite faces together, so one comparison serves both. The
        // result is 0 anywhere inside, not a negative depth.
        const double e = std::fabs(Dot(d, Dv(box.axis[i]))) - static_cast<double>(Comp(box.half, i));
        if (e > 0.0) s += e * e;
    }
    return std::sqrt(s);
}

// The least distance between two segments: at an end of one, or where the lines come closest
// inside both.
double SegmentSegmentMin(D3 p1, D3 q1, D3 p2, D3 q2) {
    double best = std::min(std::min(PointSegment(p1, p2, q2), PointSegment(q1, p2, q2)),
                           std::min(PointSegment(p2, p1, q1), PointSegment(q2, p1, q1)));
    const D3 d1 = Sub(q1, p1), d2 = Sub(q2, p2), r = Sub(p1, p2);
    const double a = Dot(d1, d1), e = Dot(d2, d2), b = Dot(d1, d2), c = Dot(d1, r), f = Dot(d2, r);
    const double denom = a * e - b * b;
    // The threshold is relative to the lengths, so it behaves alike for short and long segments. A
    // zero-length segment fails it as well, and the end distances above already cover that case.
    if (denom > 1e-12 * a * e) {
        const double s = (b * f - c * e) / denom, t = (a * f - b * c) / denom;
        if (s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0) best = std::min(best, Len(Sub(Along(p1, d1, s), Along(p2, d2, t))));
    } else {
        // Nearly parallel: the distance hardly changes along them, by less than this.
        best -= 1e-6 * (std::sqrt(a) + std::sqrt(e));
    }
    return best;
}

}  // namespace

float ShapeMagnitude(const WorldShape& s) {
    auto m = [](Vector3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); };
    switch (s.type) {
        case ShapeType::Sphere: return m(s.center) + s.radius;
        case ShapeType::Capsule: return std::max(m(s.p0), m(s.p1)) + s.radius;
        // The three halves summed bound how far a corner can reach along any world axis, whatever
        // the rotation.
        case ShapeType::Box: return m(s.center) + s.half.x + s.half.y + s.half.z;
    }
    return 0.0f;
}

double ContactMargin(const WorldShape& a, const WorldShape& b, bool& touching) {
    return ContactMargin(a, b, ShapeMagnitude(a), ShapeMagnitude(b), touching);
}

double ContactMargin(const WorldShape& a, const WorldShape& b, float magnitudeA, float magnitudeB, bool& touching) {
    // What the float tests can get wrong, with room to spare: their steps are a few float
    // steps of the largest magnitude each, and a segment shorter than 1e-3 counts as a point.
    const double slack = 2e-3 + 1e-4 * (static_cast<double>(magnitudeA) + static_cast<double>(magnitudeB));
    const WorldShape* s = &a;
    const WorldShape* o = &b;
    // Leaves s on a sphere if the pair has one. With two spheres the swap makes no difference, as
    // the distance is symmetric.
    if (o->type == ShapeType::Sphere) std::swap(s, o);
    const double r = static_cast<double>(a.radius) + b.radius;
    // Bounds of the distance between the surfaces as the test sees it: the test answers apart
    // above near and touching below far.
    double near, far;
    if (s->type == ShapeType::Sphere) {
        const D3 c = Dv(s->center);
        switch (o->type) {
            case ShapeType::Sphere: near = Len(Sub(c, Dv(o->center))) - r; break;
            case ShapeType::Capsule: near = PointSegment(c, Dv(o->p0), Dv(o->p1)) - r; break;
            // Uses the sphere's radius alone, because r would also include the box's meaningless
            // default radius.
            case ShapeType::Box: near = PointBox(c, *o) - s->radius; break;
            default: return 0.0;
        }
        far = near;
    } else if (a.type == ShapeType::Capsule && b.type == ShapeType::Capsule) {
        const D3 p1 = Dv(a.p0), q1 = Dv(a.p1), p2 = Dv(b.p0), q2 = Dv(b.p1);
        near = SegmentSegmentMin(p1, q1, p2, q2) - r;
        if (near > slack) {
            touching = false;
            // Clearly apart, so the upper bound isn't needed. A huge or infinite distance gives no
            // margin.
            return near - slack < 1e12 ? near - slack : 0.0;
        }
        // The test may settle on an end of either segment, or on the first ends of both.
        far = std::max({PointSegment(p1, p2, q2), PointSegment(q1, p2, q2), PointSegment(p2, p1, q1),
                        PointSegment(q2, p1, q1), Len(Sub(p1, p2))}) - r;
    } else {
        // touching is left unset here; callers may read it only when the returned margin is above
        // zero.
        return 0.0;
    }
    touching = far < 0.0;
    // Unit spheres centred at 0 and (5,0,0) have near = 3 and magnitudes 1 and 6, so slack is
    // 0.0027 and the margin 2.9973. If near and far straddle zero, no margin is left.
    const double m = touching ? -far - slack : near - slack;
    // Both comparisons fail for NaN, so bad coordinates also end up as zero.
    return m > 0.0 && m < 1e12 ? m : 0.0;
}

double ShapeDrift(const WorldShape& from, const WorldShape& to) {
    // An infinite drift exceeds any margin, so a change of shape type can't pass as a small move.
    if (from.type != to.type) return std::numeric_limits<double>::infinity();
    const double radius = std::fabs(static_cast<double>(to.radius) - from.radius);
    auto moved = [](Vector3 a, Vector3 b) { return Len(Sub(Dv(b), Dv(a))); };
    switch (to.type) {
        case ShapeType::Sphere: return moved(from.center, to.center) + radius;
        // Points along the segment move by a blend of the two end movements, so the larger one
        // bounds them all.
        case ShapeType::Capsule: return std::max(moved(from.p0, to.p0), moved(from.p1, to.p1)) + radius;
        case ShapeType::Box: {
            // Every point is the centre plus a fixed mix of the three scaled axes.
            double d = moved(from.center, to.center);
            for (int i = 0; i < 3; ++i) {
                const D3 f = Dv(from.axis[i]), t = Dv(to.axis[i]);
                const double hf = Comp(from.half, i), ht = Comp(to.half, i);
                // The mixing weights lie between -1 and 1, so adding the full movement of each
                // scaled axis can overstate the drift but not understate it. Halves of 1 turned 90
                // degrees about y give 2 * 1.414 = 2.83, while a corner moves 2.
                d += Len({t.x * ht - f.x * hf, t.y * ht - f.y * hf, t.z * ht - f.z * hf});
            }
            return d;
        }
    }
    return std::numeric_limits<double>::infinity();
}
