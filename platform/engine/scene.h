#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/scene_object.h"

// The one loaded scene of the process, its objects, the component registry and the
// object templates.
//
// Scene files: <content>/scenes/NAME.json; templates: <content>/templates/NAME.json,
// where <content> is Application::contentPath(). A scene file is
//   { "objects": [ OBJECT, ... ] }
// and a template file is one OBJECT:
//   { "name": "Net", "tag": "Network", "layer": 0, "active": true,
//     "transform": { "position": [0,0,0], "rotation": [0,90,0], "scale": [1,1,1] },
//     "components": [ { "type": "NetworkManagerMMO", "enabled": true, ...settings } ],
//     "children": [ OBJECT, ... ] }
// Every key is optional; "rotation" is Euler degrees (3 numbers) or a quaternion
// x,y,z,w (4 numbers); the transform values are local to the parent. A component's
// JSON object (with "type" and "enabled" among its keys) goes to the factory
// registered for its type; an unknown type is logged as an error and skipped.
class Scene {
public:
    using ComponentFactory = std::function<std::unique_ptr<Component>(const nlohmann::json& settings)>;

    // Registers (or replaces) the factory of a type name.
    static void RegisterComponent(std::string type, ComponentFactory factory);
    // T is built with T(const nlohmann::json&) when it has that constructor, else T().
    template <class T> static void RegisterComponent(std::string type) {
        RegisterTyped(std::move(type), &MakeTyped<T>, &engine_detail::CopyClone<T>);
    }
    static bool IsRegistered(std::string_view type);

    // Deferred: the scene changes at the end of the current frame (the last request
    // wins). Objects not marked to survive are destroyed, the new scene's objects are
    // built and awoken, then the scene-loaded listeners run. A missing scene file is
    // logged as an error and the current scene stays.
    static void LoadScene(std::string name);
    // At once (start-up, tests). Throws std::runtime_error when the file is missing or bad.
    static void LoadSceneNow(const std::string& name);
    // At once, from JSON in hand (tests) or with no objects at all.
    static void LoadSceneFromJson(const std::string& name, const nlohmann::json& scene);
    static void LoadEmptyScene(const std::string& name);
    static bool SceneExists(const std::string& name);
    static const std::string& activeSceneName();
    static bool IsSceneLoadPending();
    using ListenerId = std::uint64_t;
    static ListenerId AddSceneLoadedListener(std::function<void(const std::string& sceneName)> fn);
    static void RemoveSceneLoadedListener(ListenerId id);

    // The object's root (with everything under it) survives scene loads.
    static void DontDestroyOnLoad(SceneObject& object);

    // Builds one object tree from OBJECT JSON and awakes it (the scene format above).
    static SceneObject& CreateFromJson(const nlohmann::json& object, Transform* parent = nullptr);

    // Templates: instantiated by name; the copy's name gets the suffix "(Clone)".
    // Throws std::runtime_error for an unknown template.
    static SceneObject& Instantiate(std::string_view templateName, Transform* parent = nullptr);
    static SceneObject& Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation,
                                    Transform* parent = nullptr);
    // Deep copy of an existing object with all its children and components (through
    // Component::Clone); the copy is awoken at once when active.
    static SceneObject& Instantiate(const SceneObject& original, Transform* parent = nullptr);
    static SceneObject& Instantiate(const SceneObject& original, Vector3 position, Quaternion rotation,
                                    Transform* parent = nullptr);
    static bool TemplateExists(std::string_view templateName);
    // A template's settings as loaded (its components' fields), nullptr for an unknown name.
    static const nlohmann::json* TemplateSettings(std::string_view templateName);
    // Adds (or replaces) a template in memory, ahead of the files (tests, generated templates).
    static void RegisterTemplate(std::string name, const nlohmann::json& object);

    // Deferred to the end of the frame (or, with a delay, the end of the first frame whose
    // game time has passed it). From a request without delay on, the engine calls none of
    // the component's callbacks, timers or routines except OnDisable and OnDestroy.
    // Children go with their object.
    static void Destroy(SceneObject& object, float delaySeconds = 0.0f);
    static void Destroy(Component& component, float delaySeconds = 0.0f);
    // At once. Safe inside callbacks, but the caller must not touch the object afterwards.
    static void DestroyImmediate(SceneObject& object);
    static void DestroyImmediate(Component& component);

    // Searches over objects active in the hierarchy, in creation order.
    static SceneObject* Find(std::string_view name);
    static SceneObject* FindWithTag(std::string_view tag);
    static std::vector<SceneObject*> FindAllWithTag(std::string_view tag);
    static SceneObject* FindWithTag(Tag tag);
    static std::vector<SceneObject*> FindAllWithTag(Tag tag);
    // The components of a type are listed at its first search and the list is kept up.
    template <class T> static T* FindComponent(bool includeInactive = false) {
        for (Component* c : ComponentsOfType(typeid(T), &IsA<T>))
            if (Searchable(*c, includeInactive)) return As<T>(c);
        return nullptr;
    }
    template <class T> static std::vector<T*> FindComponents(bool includeInactive = false) {
        std::vector<T*> out;
        for (Component* c : ComponentsOfType(typeid(T), &IsA<T>))
            if (Searchable(*c, includeInactive)) out.push_back(As<T>(c));
        return out;
    }
    // Every live component in creation order (skipping those pending destruction).
    static std::vector<Component*> AllComponents(bool includeInactive = false);
    static std::vector<SceneObject*> RootObjects();
    static std::size_t objectCount();

private:
    template <class T> static bool IsA(const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }
    // A listed component is known to be a T.
    template <class T> static T* As(Component* c) {
        if constexpr (std::is_base_of_v<Component, T>) {
            return static_cast<T*>(c);
        } else {
            return dynamic_cast<T*>(c);
        }
    }
    // Every live component that `is` accepts, in creation order (valid until the next add or free).
    static const std::vector<Component*>& ComponentsOfType(const std::type_info& type, bool (*is)(const Component*));
    static bool Searchable(const Component& c, bool includeInactive);
    using MakeFn = std::unique_ptr<Component> (*)(const nlohmann::json&);
    using CloneFn = std::unique_ptr<Component> (*)(const Component&);
    static void RegisterTyped(std::string type, MakeFn make, CloneFn clone);
    template <class T> static std::unique_ptr<Component> MakeTyped(const nlohmann::json& j) {
        if constexpr (std::is_constructible_v<T, const nlohmann::json&>) {
            return std::make_unique<T>(j);
        } else {
            return std::make_unique<T>();
        }
    }
};
