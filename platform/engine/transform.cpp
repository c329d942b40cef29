/*
 * Keeps the object tree and converts between local and world space. Only local position, rotation
 * and scale are stored here; world values are worked out by recursing through parent_ to the root,
 * and world setters convert back to local ones. SetParent changes both sides of a link, parent_
 * and the parent's children_, and DetachChildren goes through it. The order of children_ is the
 * sibling order.
 */
#include <algorithm>
#include <stdexcept>

#include "platform/engine/engine_world.h"

namespace {
// A zero scale has no inverse, so that axis collapses to 0 instead of spreading infinity or NaN.
float SafeDiv(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
}  // namespace

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Transform::SetPosition(Vector3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

// World rotation is parent * local, so the parent's inverse goes on the left to recover local.
void Transform::SetRotation(Quaternion q) { SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q); }

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    SetPosition(p);
    SetRotation(q);
}

// Multiplies scales axis by axis and ignores the rotations between levels.
Vector3 Transform::lossyScale() const {
    return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

// Scale, then rotate, then move, and the parent repeats this on the result.
Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 v = localPosition_ + localRotation_ * Vector3::Scale(localScale_, local);
    return parent_ ? parent_->TransformPoint(v) : v;
}

// Undoes TransformPoint in reverse, starting at the root. With no rotation, local position 10 and
// scale 2, world 14 gives (14 - 10) / 2 = 2.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    Vector3 d = Quaternion::Inverse(localRotation_) * (p - localPosition_);
    return {SafeDiv(d.x, localScale_.x), SafeDiv(d.y, localScale_.y), SafeDiv(d.z, localScale_.z)};
}

void Transform::Translate(Vector3 delta, Space space) {
    if (space == Space::World)
        SetPosition(position() + delta);
    else
        SetPosition(position() + TransformDirection(delta));
}

void Transform::Rotate(Vector3 eulerDeg, Space space) {
    Quaternion r = Quaternion::Euler(eulerDeg);
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    if (space == Space::World)
        SetRotation(r * rotation());
    else
        SetLocalRotation(localRotation_ * r);
}

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
    Vector3 dir = worldTarget - position();
    // A target at the object's own position gives no direction, so the rotation stays as it is.
    if (dir.SqrMagnitude() > 0.0f) SetRotation(Quaternion::LookRotation(dir, worldUp));
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    if (p == parent_) return;
    // IsChildOf also counts the object itself, so p == this is refused. Throwing before any change
    // leaves the tree intact.
    if (p && p->IsChildOf(*this)) throw std::invalid_argument("SetParent: an object cannot be parented under itself");
    Vector3 wp, ws;
    Quaternion wr;
    // World values must be read before relinking, since they are computed through the old parent.
    if (worldPositionStays) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    // Also depends on the parent chain, so it is sampled before and after the move.
    bool wasActive = object_->activeInHierarchy();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = p;
    Moved();
    if (p) p->children_.push_back(this);
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = p ? p->lossyScale() : Vector3::one;
        // World scale 6 under a parent of scale 2 gives local 3.
        localScale_ = {SafeDiv(ws.x, ps.x), SafeDiv(ws.y, ps.y), SafeDiv(ws.z, ps.z)};
    }
    bool nowActive = object_->activeInHierarchy();
    if (wasActive != nowActive) EngineWorld::Get().ActivationChanged(*object_, nowActive);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

Transform& Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) throw std::out_of_range("GetChild: index " + std::to_string(index));
    return *children_[static_cast<std::size_t>(index)];
}

// Walks one level per part, and the first child with a matching name wins. An empty path returns
// null; "a/" finds the same child as "a".
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (c->object_->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
        // Needed to end the loop: npos + 1 wraps to 0, so nothing would be removed from the path.
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return t == this ? nullptr : const_cast<Transform*>(t);
}

int Transform::GetSiblingIndex() const {
    if (parent_) {
        auto& sib = parent_->children_;
        return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
    }
    auto roots = Scene::RootObjects();
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (roots[i] == object_) return static_cast<int>(i);
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    // Removed first, so index counts positions among the other siblings: in A, B, C, moving A to 1
    // gives B, A, C.
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    // Any index past the end works here, because SetSiblingIndex clamps it.
    if (parent_) SetSiblingIndex(childCount() + parent_->childCount());
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

void Transform::DetachChildren() {
    // SetParent erases each child from children_, which would invalidate a loop running over it
    // directly.
    auto copy = children_;
    for (Transform* c : copy) c->SetParent(nullptr, true);
}
