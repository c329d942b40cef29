// The parts of Utils that reach the physics world, the input and the pointer
// system, and the hook tables.
#include <cmath>

#include "foundation/utils.h"
#include "platform/engine/scene_object.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "platform/ui/event_system.h"

namespace {
const Collider* MainCollider(const SceneObject& o) {
    const Collider* any = nullptr;
    for (Collider* c : o.GetComponents<Collider>()) {
        if (c->IsDestroyRequested()) continue;
        if (!c->isTrigger()) return c;
        if (!any) any = c;
    }
    return any;
}

Vector3 ClosestPointOnBounds(const SceneObject& o, Vector3 p) {
    const Collider* c = MainCollider(o);
    return c ? c->ClosestPointOnBounds(p) : o.transform().position();
}

void CollectHierarchy(SceneObject& o, std::vector<std::pair<SceneObject*, int>>& out) {
    out.emplace_back(&o, o.layer());
    for (Transform* child : o.transform().children()) CollectHierarchy(child->sceneObject(), out);
}

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
}  // namespace

float Utils::ClosestDistance(const Collider& a, const Collider& b) {
    Vector3 pa = a.ClosestPointOnBounds(b.transform().position());
    Vector3 pb = b.ClosestPointOnBounds(a.transform().position());
    return Vector3::Distance(pa, pb);
}

float Utils::ClosestDistance(const SceneObject& a, const SceneObject& b) {
    Vector3 pa = ClosestPointOnBounds(a, b.transform().position());
    Vector3 pb = ClosestPointOnBounds(b, a.transform().position());
    return Vector3::Distance(pa, pb);
}

bool Utils::RaycastWithout(const Ray& ray, RaycastHit& hit, SceneObject& ignore) {
    std::vector<std::pair<SceneObject*, int>> saved;
    CollectHierarchy(ignore, saved);
    const int ignoreLayer = LayerMask::NameToLayer("Ignore Raycast");
    for (auto& [o, layer] : saved) o->SetLayer(ignoreLayer);
    bool result = false;
    try {
        result = Physics::Raycast(ray, hit, Physics::Infinity, Physics::DefaultRaycastLayers);
    } catch (...) {
        for (auto& [o, layer] : saved) o->SetLayer(layer);
        throw;
    }
    for (auto& [o, layer] : saved) o->SetLayer(layer);
    return result;
}

bool Utils::AnyKeyDown(const std::vector<std::string>& keys) {
    for (const auto& k : keys)
        if (Input::GetKeyDown(k)) return true;
    return false;
}

bool Utils::AnyKeyUp(const std::vector<std::string>& keys) {
    for (const auto& k : keys)
        if (Input::GetKeyUp(k)) return true;
    return false;
}

bool Utils::AnyKeyPressed(const std::vector<std::string>& keys) {
    for (const auto& k : keys)
        if (Input::GetKey(k)) return true;
    return false;
}

std::function<float()>& Utils::MouseScrollWheelAxis() {
    static std::function<float()> axis;
    return axis;
}

bool& Utils::TouchSupported() {
    static bool supported = true;  // the client is a phone app
    return supported;
}

float Utils::GetAxisRawScrollUniversal() {
    auto& axis = MouseScrollWheelAxis();
    return axis ? Sign(axis()) : 0.0f;
}

float Utils::GetPinch() {
    if (Input::touchCount() != 2) return 0.0f;
    Touch t0 = Input::GetTouch(0), t1 = Input::GetTouch(1);
    Vector2 before0 = t0.position - t0.deltaPosition;
    Vector2 before1 = t1.position - t1.deltaPosition;
    return (t0.position - t1.position).magnitude() - (before0 - before1).magnitude();
}

float Utils::GetZoomUniversal() {
    if (Input::mousePresent()) return GetAxisRawScrollUniversal();
    if (TouchSupported()) return GetPinch();
    return 0.0f;
}

bool Utils::IsCursorOverUserInterface() { return EventSystem::IsPointerOverGameObject(); }

bool Utils::IsTouchOverUserInterface(int touchIndex) {
    if (touchIndex < 0 || touchIndex >= Input::touchCount()) return false;
    return EventSystem::IsPointerOverGameObject(Input::GetTouch(touchIndex).fingerId);
}

// ---- hooks ----

namespace {
std::map<std::string, std::vector<Utils::HookMethod>>& Methods() {
    static std::map<std::string, std::vector<Utils::HookMethod>> methods;
    return methods;
}
}  // namespace

std::map<std::pair<std::string, std::string>, std::vector<Utils::HookMethod>>& Utils::lookup() {
    static std::map<std::pair<std::string, std::string>, std::vector<HookMethod>> cache;
    return cache;
}

void Utils::RegisterMethod(const std::string& type, std::string name,
                           std::function<void(std::any target, HookArgs& args)> fn) {
    Methods()[type].push_back({std::move(name), std::move(fn)});
    // A cached answer for this type would miss the new method.
    std::erase_if(lookup(), [&](const auto& entry) { return entry.first.first == type; });
}

const std::vector<Utils::HookMethod>& Utils::GetMethodsByPrefix(const std::string& type, const std::string& prefix) {
    auto key = std::make_pair(type, prefix);
    auto it = lookup().find(key);
    if (it != lookup().end()) return it->second;
    std::vector<HookMethod> found;
    if (auto m = Methods().find(type); m != Methods().end())
        for (const auto& method : m->second)
            if (method.name.starts_with(prefix)) found.push_back(method);
    return lookup().emplace(std::move(key), std::move(found)).first->second;
}

void Utils::ResetHooksForTests() {
    Methods().clear();
    lookup().clear();
}
