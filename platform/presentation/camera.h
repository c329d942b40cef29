#pragma once
#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"
#include "platform/physics/shapes.h"

// A camera over the whole screen, posed by its object's transform and looking along its
// forward axis. Screen points are pixels from the lower left; z of a screen point is the
// distance in front of the camera along its view axis (negative behind it).
class Camera : public Component {
public:
    Camera() = default;
    explicit Camera(const nlohmann::json& settings);

    float fieldOfView = 60.0f;  // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0;

    float aspect() const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    // The point at distance z in front of the camera under the screen point.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    // From the near plane through the screen point.
    Ray ScreenPointToRay(Vector2 screen) const;
    Ray ViewportPointToRay(Vector2 viewport) const;

    // The enabled camera tagged "MainCamera" (the first found); nullptr when none.
    static Camera* main();
};
