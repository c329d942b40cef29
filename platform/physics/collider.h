#pragma once
#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/physics/shapes.h"

class Collider;

// A collider's place in the world: its center in world space, and the rotation and scale of
// its transform. Read in one walk up the hierarchy.
struct ColliderPose {
    Vector3 center;
    Quaternion rotation;
    Vector3 scale;  // absolute
};

// Components that want contact messages implement this beside Component. The physics
// step calls them on the components (enabled, on active objects) of both objects of a
// pair: trigger messages when either collider is a trigger, collision messages when
// neither is. Enter and exit each arrive once per start and end of an overlap; a
// collider that is disabled or destroyed leaves its pairs without an exit message.
class PhysicsMessages {
public:
    virtual ~PhysicsMessages() = default;
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnCollisionEnter(Collider& other) {}
    virtual void OnCollisionExit(Collider& other) {}
};

// A collider on a scene object. It takes part in queries and the physics step while it
// is enabled and its object is active; its layer is its object's layer. Settings in a
// scene file: "isTrigger" (bool), "center" ([x, y, z], local) and the shape's own.
class Collider : public Component {
public:
    Collider() = default;
    Collider(const Collider& other);
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on) { isTrigger_ = on; }
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c) {
        center_ = c;
        ShapeChanged();
    }
    int layer() const { return sceneObject().layer(); }
    // The layers whose colliders it touches in the physics step (all by default). A pair
    // begins only where each side's mask holds the other's layer; queries ignore the mask.
    int contactLayers() const { return contactLayers_; }
    void SetContactLayers(int mask) {
        contactLayers_ = mask;
        ShapeChanged();
    }

    // The shape and its world-space box from the current transform.
    WorldShape worldShape() const { return ShapeAt(Pose()); }
    ColliderPose Pose() const;
    virtual WorldShape ShapeAt(const ColliderPose& pose) const = 0;
    Bounds bounds() const { return worldShape().bounds(); }
    // The point of the collider nearest to p (p itself when inside).
    Vector3 ClosestPoint(Vector3 p) const { return worldShape().ClosestPoint(p); }
    // The point of the bounding box nearest to p.
    Vector3 ClosestPointOnBounds(Vector3 p) const { return bounds().ClosestPoint(p); }

    void OnEnable() override;
    void OnDisable() override;

protected:
    void ReadCommon(const nlohmann::json& j);
    // Setters call it so that queries see a new size at once.
    void ShapeChanged();

private:
    friend struct PhysicsWorld;
    // The same for the collider's own transform, which the physics world keeps at hand.
    ColliderPose PoseFrom(const Transform& own) const;
    bool isTrigger_ = false;
    int contactLayers_ = -1;
    Vector3 center_;
    int slot_ = -1;  // index in the physics world while registered
    // The components of its object that take contact messages, as of the object's layout.
    struct Listener {
        Component* component;
        PhysicsMessages* messages;
    };
    std::vector<Listener> listeners_;
    std::uint64_t listenersLayout_ = 0;
};

// Settings: "radius" (default 0.5).
class SphereCollider : public Collider {
public:
    SphereCollider() = default;
    explicit SphereCollider(const nlohmann::json& j);
    float radius() const { return radius_; }
    void SetRadius(float r) {
        radius_ = r;
        ShapeChanged();
    }
    WorldShape ShapeAt(const ColliderPose& pose) const override;

private:
    float radius_ = 0.5f;
};

// Settings: "radius" (0.5), "height" (2, end to end), "direction" (0 x, 1 y, 2 z; default 1).
class CapsuleCollider : public Collider {
public:
    CapsuleCollider() = default;
    explicit CapsuleCollider(const nlohmann::json& j);
    float radius() const { return radius_; }
    void SetRadius(float r) {
        radius_ = r;
        ShapeChanged();
    }
    float height() const { return height_; }
    void SetHeight(float h) {
        height_ = h;
        ShapeChanged();
    }
    int direction() const { return direction_; }
    void SetDirection(int axis);  // throws std::out_of_range unless 0..2
    WorldShape ShapeAt(const ColliderPose& pose) const override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// Settings: "size" ([x, y, z], default 1, 1, 1).
class BoxCollider : public Collider {
public:
    BoxCollider() = default;
    explicit BoxCollider(const nlohmann::json& j);
    Vector3 size() const { return size_; }
    void SetSize(Vector3 s) {
        size_ = s;
        ShapeChanged();
    }
    WorldShape ShapeAt(const ColliderPose& pose) const override;

private:
    Vector3 size_ = Vector3::one;
};
