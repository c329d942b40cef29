/*
 * Converts points between world, viewport (0..1 across the screen) and pixels, and casts rays
 * through the same projection. A world point goes to camera space, then to the viewport, then to
 * pixels, and the opposite methods undo those steps in reverse. The Screen size is read on every
 * call, so results follow a change of resolution. Points outside the view or beyond the clip
 * planes are still converted, not rejected.
 */
#include "platform/presentation/camera.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/math/mathf.h"
#include "platform/math/quaternion.h"

Camera::Camera(const nlohmann::json& j) {
    fieldOfView = Json::GetFloat(j, "fieldOfView", 60.0f);
    orthographic = Json::GetBool(j, "orthographic", false);
    orthographicSize = Json::GetFloat(j, "orthographicSize", 5.0f);
    nearClipPlane = Json::GetFloat(j, "nearClipPlane", 0.3f);
    farClipPlane = Json::GetFloat(j, "farClipPlane", 1000.0f);
    depth = Json::GetFloat(j, "depth", 0.0f);
}

// The casts keep the fraction: 1920 x 1080 gives about 1.78, where integer division would give 1.
float Camera::aspect() const { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

namespace {
float TanHalf(float fovDeg) { return std::tan(fovDeg * 0.5f * Mathf::Deg2Rad); }
}  // namespace

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    // Taking off the position and then the rotation gives camera space, where z is the distance
    // along the view axis.
    Vector3 p = Quaternion::Inverse(transform().rotation()) * (world - transform().position());
    if (orthographic) {
        // With a half height of 5, a point 5 units up gives 0.5 + 5 / 5 * 0.5 = 1, the top edge,
        // at any depth.
        return {0.5f + p.x / (orthographicSize * aspect()) * 0.5f, 0.5f + p.y / orthographicSize * 0.5f, p.z};
    }
    float t = TanHalf(fieldOfView);
    // A point in the camera's own plane has no projection; the centre is returned instead of
    // dividing by zero.
    if (p.z == 0.0f) return {0.5f, 0.5f, 0.0f};
    // z * t is half the view height at that depth: at 60 degrees t is about 0.577, so 10 units
    // ahead a point 5.77 up lands on the top edge.
    return {0.5f + p.x / (p.z * t * aspect()) * 0.5f, 0.5f + p.y / (p.z * t) * 0.5f, p.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    return {v.x * static_cast<float>(Screen::width()), v.y * static_cast<float>(Screen::height()), v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    return {s.x / static_cast<float>(Screen::width()), s.y / static_cast<float>(Screen::height()), s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    Vector3 v = ScreenToViewportPoint(screen);
    // Turns 0..1 into -1..1, so the centre is 0 and an edge is one half-extent away.
    float nx = v.x * 2.0f - 1.0f, ny = v.y * 2.0f - 1.0f;
    Vector3 local;
    if (orthographic) {
        local = {nx * orthographicSize * aspect(), ny * orthographicSize, v.z};
    } else {
        float t = TanHalf(fieldOfView);
        local = {nx * t * aspect() * v.z, ny * t * v.z, v.z};
    }
    return transform().position() + transform().rotation() * local;
}

Ray Camera::ViewportPointToRay(Vector2 viewport) const {
    float nx = viewport.x * 2.0f - 1.0f, ny = viewport.y * 2.0f - 1.0f;
    if (orthographic) {
        Vector3 local{nx * orthographicSize * aspect(), ny * orthographicSize, nearClipPlane};
        return Ray(transform().position() + transform().rotation() * local, transform().forward());
    }
    float t = TanHalf(fieldOfView);
    // With z = 1, scaling by nearClipPlane below puts the origin on the near plane itself, also
    // for slanted rays near the edges.
    Vector3 dir{nx * t * aspect(), ny * t, 1.0f};
    Vector3 origin = transform().position() + transform().rotation() * (dir * nearClipPlane);
    return Ray(origin, transform().rotation() * dir);
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    Vector3 v = ScreenToViewportPoint({screen.x, screen.y, 0});
    return ViewportPointToRay({v.x, v.y});
}

Camera* Camera::main() {
    // A tagged object without a camera, or with a disabled one, is passed over and the search goes
    // on.
    for (SceneObject* o : Scene::FindAllWithTag("MainCamera"))
        if (Camera* c = o->GetComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
    return nullptr;
}
