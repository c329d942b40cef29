#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/routine.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

class SceneObject;
class Component;

// A tag name interned once for the process: comparing two tags compares two numbers. Keep
// one as a constant where a tag is compared often.
class Tag {
public:
    Tag() = default;  // "Untagged"
    explicit Tag(std::string_view name);
    // The tag of that name if any object or constant ever used it, else one that matches nothing.
    static Tag Find(std::string_view name);
    const std::string& name() const;
    friend bool operator==(Tag a, Tag b) { return a.id_ == b.id_; }

private:
    friend class SceneObject;
    friend struct EngineWorld;
    explicit Tag(int id, bool) : id_(id) {}
    int id_ = 0;  // -1: a name never used
};

enum class Space { Self, World };

// Position, rotation and scale of a scene object, local to its parent, and its place
// in the hierarchy. Every SceneObject has exactly one; it is not a component.
class Transform {
public:
    SceneObject& sceneObject() const { return *object_; }

    Vector3 localPosition() const { return localPosition_; }
    // A setter given the value the transform already holds (bit for bit) changes nothing and
    // tells no listener: a standing crowd, set to where it stands every frame, costs no sync.
    void SetLocalPosition(Vector3 p) {
        if (SameBits(localPosition_, p)) return;
        localPosition_ = p;
        Moved();
    }
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q) {
        if (SameBits(localRotation_, q)) return;
        localRotation_ = q;
        Moved();
    }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) {
        if (SameBits(localScale_, s)) return;
        localScale_ = s;
        Moved();
    }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 deg) { SetLocalRotation(Quaternion::Euler(deg)); }

    // World space.
    Vector3 position() const;
    void SetPosition(Vector3 p);
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 deg) { SetRotation(Quaternion::Euler(deg)); }
    void SetPositionAndRotation(Vector3 p, Quaternion q);
    // World scale as the product of the scales up the chain (exact without skew).
    Vector3 lossyScale() const;
    Vector3 forward() const { return rotation() * Vector3::forward; }
    Vector3 right() const { return rotation() * Vector3::right; }
    Vector3 up() const { return rotation() * Vector3::up; }
    void SetForward(Vector3 dir) { SetRotation(Quaternion::LookRotation(dir)); }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }
    void Translate(Vector3 delta, Space space = Space::Self);
    void Rotate(Vector3 eulerDeg, Space space = Space::Self);
    void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::up);
    void LookAt(const Transform& target, Vector3 worldUp = Vector3::up) { LookAt(target.position(), worldUp); }

    // Hierarchy. A parent of nullptr makes a root object. worldPositionStays keeps the
    // world pose (position, rotation, scale as far as it can); otherwise the local values stay.
    // Throws std::invalid_argument when the new parent is this object or one of its descendants.
    Transform* parent() const { return parent_; }
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform& root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform& GetChild(int index) const;  // throws std::out_of_range
    const std::vector<Transform*>& children() const { return children_; }
    // A descendant by name: a direct child, or a path "a/b/c". nullptr when none.
    Transform* Find(std::string_view nameOrPath) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped into range
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform& other) const;  // true for itself too
    void DetachChildren();

    // Told, once per epoch, of a transform whose local pose, parent or object's layer changed
    // (its children move with it); the physics world tracks its colliders so. None by default.
    using MoveListener = void (*)(Transform&);
    static void SetMoveListener(MoveListener listener) { moveListener_ = listener; }
    static void NextMoveEpoch() { ++moveEpoch_; }
    void Moved() {
        if (moveListener_ && movedEpoch_ != moveEpoch_) {
            movedEpoch_ = moveEpoch_;
            moveListener_(*this);
        }
    }

private:
    friend class SceneObject;
    friend struct EngineWorld;
    explicit Transform(SceneObject* o) : object_(o) {}
    template <class V> static bool SameBits(const V& a, const V& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static inline MoveListener moveListener_ = nullptr;
    static inline std::uint32_t moveEpoch_ = 1;
    std::uint32_t movedEpoch_ = 0;
    SceneObject* object_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one;
};

// A behaviour attached to a scene object. The engine calls, in this order:
//   Awake      once, when the object is first active in the hierarchy (at creation,
//              at scene load after all objects of the scene exist, or on activation);
//   OnEnable   whenever it becomes enabled and active;
//   Start      once, before its first FixedUpdate/Update, if enabled;
//   FixedUpdate, Update, LateUpdate  each frame while enabled and active;
//   OnDisable  whenever it stops being enabled and active (also before destruction);
//   OnDestroy  once, when destroyed (only if Awake ran);
//   OnApplicationQuit  when FrameLoop::Run ends (every awoken component, creation order).
// A fault thrown by any of these is logged and the frame goes on.
// The engine calls FixedUpdate, Update and LateUpdate only on the components whose type
// overrides them (an override must not call the empty one here).
class Component {
public:
    Component() = default;
    // Copies the component's own fields for deep copies; the engine state (object,
    // timers, routines, life-cycle flags) is never copied.
    Component(const Component& other) : enabled_(other.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate();
    virtual void Update();
    virtual void LateUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

    // Deep copy used by Instantiate. The default copies through the type's copy
    // constructor (recorded by AddComponent<T> / RegisterComponent<T>) or rebuilds it
    // from its scene settings; throws std::logic_error when neither is known.
    virtual std::unique_ptr<Component> Clone() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    SceneObject& sceneObject() const { return *object_; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;
    bool CompareTag(Tag t) const;
    std::uint64_t GetInstanceID() const { return id_; }
    // Its place in the engine's table of live components (what a Handle keeps beside the id).
    std::uint32_t handleSlot() const { return slot_; }
    // The registered type name it was built under ("" when added by code).
    const std::string& typeName() const { return typeName_; }
    bool IsDestroyRequested() const { return destroyRequested_; }
    // True while other components hold this one by its place among its object's components: it
    // then goes only with its whole object, and a request to destroy it alone is refused with an
    // error in the log.
    virtual bool GoesOnlyWithItsObject() const { return false; }

    // A sleeping component gets no FixedUpdate, Update or LateUpdate (its timers and routines
    // go on, and it stays enabled) until it is woken.
    void Sleep();
    void Wake();
    bool sleeping() const { return sleeping_; }

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // Delayed and repeating calls in game time. They fire in the "routines and timers"
    // phase of the first frame whose time has reached them (at most once per frame each),
    // keep firing while the component is disabled, and die with the component.
    // Repeat throws std::invalid_argument unless interval > 0.
    void After(float seconds, std::function<void()> fn, std::string name = {});
    void Repeat(float firstSeconds, float intervalSeconds, std::function<void()> fn, std::string name = {});
    void Cancel();                       // every delayed and repeating call of this component
    void Cancel(std::string_view name);  // those given this name
    bool IsInvoking() const;
    bool IsInvoking(std::string_view name) const;

    // Runs the routine at once up to its first wait. Routines stop when the component
    // is destroyed or its object is deactivated. The id is 0 when it already finished.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutines();
    int runningRoutines() const;

    // Shorthands for the scene operations, callable unqualified inside components.
    static void Destroy(SceneObject& object, float delaySeconds = 0.0f);
    static void Destroy(Component& component, float delaySeconds = 0.0f);
    static void DontDestroyOnLoad(SceneObject& object);

private:
    friend class SceneObject;
    friend class Scene;
    friend struct EngineWorld;
    using Cloner = std::unique_ptr<Component> (*)(const Component&);

    SceneObject* object_ = nullptr;
    std::uint64_t id_ = 0;
    std::uint32_t slot_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
    bool destroyRequested_ = false;
    bool dead_ = false;           // OnDestroy ran; about to be freed
    bool startQueued_ = false;    // waits in the queue of components to start
    bool sleeping_ = false;
    std::uint8_t noPhase_ = 0;    // phases whose callback its type does not override
    int routineCount_ = 0;        // routines still running
    // A delayed or repeating call: its number (creation order) and its place in the table.
    struct TimerKey {
        std::uint64_t seq;
        std::uint32_t slot;
    };
    std::vector<TimerKey> timerIds_;  // its delayed and repeating calls (some may be over)
    Cloner cloner_ = nullptr;
    std::string typeName_;
    std::shared_ptr<const void> settings_;  // the JSON it was built from (nlohmann::json)
};

namespace engine_detail {
// One address per type, the same in every translation unit: a key that compares as a number.
template <class T> struct TypeKey {
    static inline const char key = 0;
};
// A fresh number for a component list that changed (never repeats in the process).
std::uint64_t NextLayout();
template <class T> std::unique_ptr<Component> CopyClone(const Component& c) {
    if constexpr (std::is_copy_constructible_v<T>) {
        return std::make_unique<T>(static_cast<const T&>(c));
    } else {
        return nullptr;
    }
}
}  // namespace engine_detail

// A node of the scene: name, tag ("Untagged" by default), layer, active flag,
// transform and components. Objects are owned by the engine: create them with
// SceneObject::Create, Scene::Instantiate or a scene load, end them with
// Scene::Destroy. Pointers stay valid until the object is really destroyed (at frame
// end); keep Handle<SceneObject> for anything that outlives a frame.
class SceneObject {
public:
    // A new, active root object (or child of parent) in the current scene.
    static SceneObject& Create(std::string name = "New Object", Transform* parent = nullptr);

    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_.name(); }
    void SetTag(std::string_view t) { SetTag(Tag(t)); }
    void SetTag(Tag t);
    bool CompareTag(std::string_view t) const { return tag_ == Tag::Find(t); }
    bool CompareTag(Tag t) const { return tag_ == t; }
    Tag tagId() const { return tag_; }
    int layer() const { return layer_; }
    void SetLayer(int l) {
        if (l == layer_) return;
        layer_ = l;
        transform_.Moved();
    }
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    // Runs Awake/OnEnable or OnDisable on the components of the objects whose
    // activeInHierarchy changes.
    void SetActive(bool on);
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    std::uint64_t GetInstanceID() const { return id_; }
    std::uint32_t handleSlot() const { return slot_; }
    bool IsDestroyRequested() const { return destroyRequested_; }
    // Changes whenever a component is added to or removed from this object; no two lists,
    // on this object or another, ever share a value.
    std::uint64_t componentLayout() const { return layout_; }
    // Marked to survive scene loads (set on the root by DontDestroyOnLoad).
    bool persistent() const { return persistent_; }

    // Adds a component; Awake and OnEnable run at once when the object is active.
    template <class T, class... Args> T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        c->cloner_ = &engine_detail::CopyClone<T>;
        return static_cast<T&>(AddComponent(std::move(c)));
    }
    Component& AddComponent(std::unique_ptr<Component> component);

    // Components in the order they were added (including those pending destruction).
    std::vector<Component*> components() const;

    // The first T in the order added. Each type's answer is kept until the component list
    // changes: per-frame code asks the same few types of the same objects again and again.
    template <class T> T* GetComponent() const {
        using U = std::remove_cv_t<T>;
        const void* key = &engine_detail::TypeKey<U>::key;
        for (const TypeHit& h : typeHits_)
            if (h.key == key) return static_cast<U*>(h.found);
        U* found = nullptr;
        for (auto& c : components_)
            if ((found = dynamic_cast<U*>(c.get()))) break;
        if (typeHits_.size() < kMaxTypeHits) typeHits_.push_back({key, found});
        return found;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This object first, then its descendants depth-first in child order; inactive
    // objects are skipped unless includeInactive (this object counts even if inactive
    // when includeInactive).
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* ch : transform_.children_)
            if (auto* t = ch->sceneObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // This object first, then its ancestors.
    template <class T> T* GetComponentInParent(bool includeInactive = false) const {
        for (const Transform* t = &transform_; t; t = t->parent_) {
            const SceneObject& o = t->sceneObject();
            if (!includeInactive && !o.activeInHierarchy()) continue;
            if (auto* c = o.GetComponent<T>()) return c;
        }
        return nullptr;
    }

private:
    friend class Transform;
    friend class Component;
    friend class Scene;
    friend struct EngineWorld;
    SceneObject(std::string name, std::uint64_t id);

    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* ch : transform_.children_) ch->sceneObject().CollectInChildren<T>(out, includeInactive);
    }

    void ComponentsChanged() {
        layout_ = engine_detail::NextLayout();
        typeHits_.clear();
    }

    struct TypeHit {
        const void* key;
        void* found;  // the T* (nullptr: none)
    };
    static constexpr std::size_t kMaxTypeHits = 32;

    std::string name_;
    Tag tag_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool destroyRequested_ = false;
    bool persistent_ = false;
    std::uint64_t id_;
    std::uint32_t slot_ = 0;
    std::uint64_t layout_ = engine_detail::NextLayout();
    Transform transform_{this};
    std::vector<std::unique_ptr<Component>> components_;
    mutable std::vector<TypeHit> typeHits_;
};

template <class T> T* Component::GetComponent() const { return object_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return object_->GetComponentInChildren<T>(inc); }
template <class T> T* Component::GetComponentInParent(bool inc) const { return object_->GetComponentInParent<T>(inc); }
template <class T> std::vector<T*> Component::GetComponents() const { return object_->GetComponents<T>(); }
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
    return object_->GetComponentsInChildren<T>(inc);
}

// Lookup of live objects and components by instance id (0 = none).
SceneObject* FindObjectById(std::uint64_t id);
Component* FindComponentById(std::uint64_t id);

namespace engine_detail {
// The tables of live objects and components by slot; an entry is reused once its holder is
// freed, under a new id.
struct HandleEntry {
    std::uint64_t id = 0;
    void* p = nullptr;
};
struct HandleTables {
    std::vector<HandleEntry> objects, components;
    std::vector<std::uint32_t> freeObjects, freeComponents;
};
// Never freed: handles may be looked at by destructors at exit.
inline HandleTables& Handles() {
    static HandleTables* t = new HandleTables();
    return *t;
}
inline SceneObject* ObjectAt(std::uint32_t slot, std::uint64_t id) {
    const auto& t = Handles().objects;
    return slot < t.size() && t[slot].id == id ? static_cast<SceneObject*>(t[slot].p) : nullptr;
}
inline Component* ComponentAt(std::uint32_t slot, std::uint64_t id) {
    const auto& t = Handles().components;
    return slot < t.size() && t[slot].id == id ? static_cast<Component*>(t[slot].p) : nullptr;
}
}  // namespace engine_detail

// A reference that outlives a frame: it yields nullptr once its object or component
// has been destroyed. T is SceneObject or a Component type.
template <class T> class Handle {
public:
    Handle() = default;
    Handle(T* p) : id_(p ? p->GetInstanceID() : 0), slot_(p ? p->handleSlot() : 0) {}
    Handle(T& p) : id_(p.GetInstanceID()), slot_(p.handleSlot()) {}
    // A look at one table entry: the id tells whether it still holds the same thing.
    T* Get() const {
        if (id_ == 0) return nullptr;
        if constexpr (std::is_same_v<T, SceneObject>) {
            return engine_detail::ObjectAt(slot_, id_);
        } else {
            Component* c = engine_detail::ComponentAt(slot_, id_);
            if constexpr (std::is_base_of_v<Component, T>) {
                // It was made from a T, and the id proves it is that very component.
                return static_cast<T*>(c);
            } else {
                return dynamic_cast<T*>(c);
            }
        }
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    std::uint64_t id() const { return id_; }
    void Reset() {
        id_ = 0;
        slot_ = 0;
    }
    friend bool operator==(const Handle& a, const Handle& b) { return a.id_ == b.id_; }

private:
    std::uint64_t id_ = 0;
    std::uint32_t slot_ = 0;
};
