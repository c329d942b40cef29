/*
 * Turns a collider's settings and its place in the hierarchy into a world-space shape. The JSON
 * constructors fill the fields, PoseFrom folds the parent chain into one pose, and each ShapeAt
 * builds its shape from that pose and the collider's own fields alone. That is why the physics
 * world can keep a shape while the pose is unchanged, and why setters must call ShapeChanged.
 */
#include "platform/physics/collider.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/engine/json.h"

namespace {

// All or nothing: [1, 2] or [1, "2", 3] gives the whole fallback, never a mix of the two.
Vector3 ReadVector(const nlohmann::json& j, const char* key, Vector3 fallback) {
    const auto* v = Json::Find(j, key);
    if (!v || !v->is_array() || v->size() != 3) return fallback;
    for (const auto& e : *v)
        if (!e.is_number()) return fallback;
    return {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
}


float Axis(Vector3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace

// slot_ and the listener list stay at their defaults, so a copy starts unregistered; with a copied
// slot_, Register would return early and Unregister would release the original's slot.
Collider::Collider(const Collider& other)
    : Component(other), isTrigger_(other.isTrigger_), contactLayers_(other.contactLayers_), center_(other.center_) {}

ColliderPose Collider::Pose() const { return PoseFrom(transform()); }

ColliderPose Collider::PoseFrom(const Transform& own) const {
    // The same operations in the same order as Transform's position, rotation and scale
    // getters, which each walk the chain again.
    constexpr int kDepth = 32;
    const Transform* chain[kDepth];
    int n = 0;
    const Transform* t = &own;
    for (; t && n < kDepth; t = t->parent()) chain[n++] = t;
    ColliderPose pose;
    // Still set only when the chain holds more than 32 transforms; exactly 32 ends with null and
    // takes the fast path.
    if (t) {  // deeper than the stack: the getters themselves
        Vector3 s = own.lossyScale();
        return {own.TransformPoint(center_), own.rotation(), {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}};
    }
    Vector3 v = center_;
    // From the collider up to the root: each step carries v from one transform's local space into
    // its parent's.
    for (int i = 0; i < n; ++i) v = chain[i]->localPosition() + chain[i]->localRotation() * Vector3::Scale(chain[i]->localScale(), v);
    Quaternion q = chain[n - 1]->localRotation();
    Vector3 s = chain[n - 1]->localScale();
    // From the root down, because quaternion products depend on order.
    for (int i = n - 2; i >= 0; --i) {
        q = q * chain[i]->localRotation();
        s = Vector3::Scale(s, chain[i]->localScale());
    }
    pose.center = v;
    pose.rotation = q;
    pose.scale = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    return pose;
}

void Collider::ReadCommon(const nlohmann::json& j) {
    isTrigger_ = Json::GetBool(j, "isTrigger", false);
    center_ = ReadVector(j, "center", Vector3::zero);
}

SphereCollider::SphereCollider(const nlohmann::json& j) {
    ReadCommon(j);
    radius_ = Json::GetFloat(j, "radius", 0.5f);
}

WorldShape SphereCollider::ShapeAt(const ColliderPose& pose) const {
    Vector3 s = pose.scale;
    // The largest axis decides, so the shape stays a sphere: radius 0.5 at scale (1, 3, 2) gives
    // 1.5.
    float m = std::fmax(s.x, std::fmax(s.y, s.z));
    return WorldShape::Sphere(pose.center, std::fabs(radius_) * m);
}

CapsuleCollider::CapsuleCollider(const nlohmann::json& j) {
    ReadCommon(j);
    radius_ = Json::GetFloat(j, "radius", 0.5f);
    height_ = Json::GetFloat(j, "height", 2.0f);
    SetDirection(Json::GetInt(j, "direction", 1));
}

void CapsuleCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) throw std::out_of_range("capsule direction must be 0, 1 or 2");
    direction_ = axis;
    ShapeChanged();
}

WorldShape CapsuleCollider::ShapeAt(const ColliderPose& pose) const {
    Vector3 s = pose.scale;
    float along = Axis(s, direction_);
    float across = std::fmax(Axis(s, (direction_ + 1) % 3), Axis(s, (direction_ + 2) % 3));
    float r = std::fabs(radius_) * across;
    // Height includes both caps: height 2, radius 0.5 at scale 1 gives 1 - 0.5 = 0.5. A height
    // below the diameter clamps to 0, leaving a sphere.
    float halfSeg = std::fmax(std::fabs(height_) * along * 0.5f - r, 0.0f);
    Vector3 local = direction_ == 0 ? Vector3::right : (direction_ == 1 ? Vector3::up : Vector3::forward);
    Vector3 dir = pose.rotation * local;
    Vector3 c = pose.center;
    return WorldShape::Capsule(c - dir * halfSeg, c + dir * halfSeg, r);
}

BoxCollider::BoxCollider(const nlohmann::json& j) {
    ReadCommon(j);
    size_ = ReadVector(j, "size", Vector3::one);
}

WorldShape BoxCollider::ShapeAt(const ColliderPose& pose) const {
    Vector3 half = Vector3::Scale(size_, pose.scale) * 0.5f;
    return WorldShape::Box(pose.center, pose.rotation, half);
}
