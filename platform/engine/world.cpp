#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_world.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"

using nlohmann::json;

EngineWorld& EngineWorld::Get() {
    static EngineWorld w = [] {
        EngineWorld x;
        x.clock = std::make_unique<RealClock>();
        x.startSeconds = x.clock->Seconds();
        x.lastFrameStart = x.startSeconds;
        return x;
    }();
    return w;
}

EngineWorld::~EngineWorld() {
    // Coroutine frames are not owned by anything that frees itself.
    for (auto& r : routines)
        if (r.root) r.root.destroy();
}

void EngineWorld::DiscardSince(std::uint64_t firstId) {
    // A tree whose building failed: free it without callbacks (nothing was awoken).
    std::vector<SceneObject*> doomed;
    for (auto& o : objects)
        if (o && o->id_ >= firstId) doomed.push_back(o.get());
    for (SceneObject* o : doomed) {
        if (Transform* p = o->transform_.parent_; p && p->object_->id_ < firstId) {
            auto& sib = p->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), &o->transform_), sib.end());
        }
        for (auto& c : o->components_) {
            KillTimersAndRoutines(*c);
            componentsById.erase(c->id_);
            std::replace(components.begin(), components.end(), c.get(), static_cast<Component*>(nullptr));
        }
        objectsById.erase(o->id_);
    }
    for (auto& o : objects)
        if (o && o->id_ >= firstId) o.reset();
}

void EngineLogFault(const char* what, const Component* c, std::exception_ptr e) {
    std::string where = std::string(what);
    if (c) where += " of \"" + c->name() + "\"";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        Log::Error(where + ": " + ex.what());
    } catch (...) {
        Log::Error(where + ": unknown fault");
    }
}

// ---------------------------------------------------------------- life cycle

SceneObject& EngineWorld::NewObject(std::string name, Transform* parent) {
    std::unique_ptr<SceneObject> o(new SceneObject(std::move(name), nextId++));
    SceneObject& ref = *o;
    objectsById[ref.id_] = &ref;
    objects.push_back(std::move(o));
    if (parent) {
        ref.transform_.parent_ = parent;
        parent->children_.push_back(&ref.transform_);
    }
    return ref;
}

Component& EngineWorld::Attach(SceneObject& o, std::unique_ptr<Component> c) {
    if (!c) throw std::invalid_argument("AddComponent: no component");
    Component& ref = *c;
    ref.object_ = &o;
    ref.id_ = nextId++;
    o.components_.push_back(std::move(c));
    components.push_back(&ref);
    componentsById[ref.id_] = &ref;
    if (building == 0 && o.activeInHierarchy()) {
        std::uint64_t id = ref.id_;
        ref.awoken_ = true;
        EngineCall("Awake", &ref, [&] { ref.Awake(); });
        if (componentsById.count(id) && ref.enabled_ && !ref.enabledCalled_ && o.activeInHierarchy() &&
            !ref.destroyRequested_) {
            ref.enabledCalled_ = true;
            EngineCall("OnEnable", &ref, [&] { ref.OnEnable(); });
        }
    }
    return ref;
}

void EngineWorld::ActivateTree(SceneObject& o) {
    if (!o.activeInHierarchy()) return;
    std::uint64_t oid = o.id_;
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        std::uint64_t cid = c->id_;
        if (!c->awoken_) {
            c->awoken_ = true;
            EngineCall("Awake", c, [&] { c->Awake(); });
        }
        if (!objectsById.count(oid)) return;
        if (!componentsById.count(cid)) continue;
        if (c->enabled_ && !c->enabledCalled_ && !c->destroyRequested_ && o.activeInHierarchy()) {
            c->enabledCalled_ = true;
            EngineCall("OnEnable", c, [&] { c->OnEnable(); });
        }
        if (!objectsById.count(oid)) return;
    }
    auto kids = o.transform_.children_;
    for (Transform* t : kids) {
        SceneObject& ch = t->sceneObject();
        if (objectsById.count(ch.id_) && t->parent_ == &o.transform_) ActivateTree(ch);
    }
}

void EngineWorld::DeactivateTree(SceneObject& o, bool isRoot) {
    if (!isRoot && !o.activeSelf_) return;  // was inactive on its own already
    std::uint64_t oid = o.id_;
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        StopRoutinesOf(*c);
        if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            EngineCall("OnDisable", c, [&] { c->OnDisable(); });
        }
        if (!objectsById.count(oid)) return;
    }
    auto kids = o.transform_.children_;
    for (Transform* t : kids)
        if (objectsById.count(t->sceneObject().id_) && t->parent_ == &o.transform_)
            DeactivateTree(t->sceneObject(), false);
}

void EngineWorld::ActivationChanged(SceneObject& o, bool nowActive) {
    if (nowActive)
        ActivateTree(o);
    else
        DeactivateTree(o, true);
}

void EngineWorld::StopRoutinesOf(Component& c) {
    for (auto& r : routines)
        if (!r.dead && r.owner == &c) DestroyRoutine(r);
}

void EngineWorld::DestroyRoutine(RoutineRec& r) {
    r.dead = true;
    if (!r.running && r.root) {
        r.root.destroy();
        r.root = {};
    }
}

void EngineWorld::KillTimersAndRoutines(Component& c) {
    for (auto& t : timers)
        if (t.owner == &c) {
            t.dead = true;
            t.fn = nullptr;
        }
    StopRoutinesOf(c);
}

void EngineWorld::MarkDestroyRequested(SceneObject& o) {
    o.destroyRequested_ = true;
    for (auto& c : o.components_) c->destroyRequested_ = true;
    for (Transform* t : o.transform_.children_) MarkDestroyRequested(t->sceneObject());
}

void EngineWorld::DestroyComponentNow(Component& c) {
    if (c.dead_) return;
    c.dead_ = true;
    c.destroyRequested_ = true;
    std::uint64_t cid = c.id_;
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        EngineCall("OnDisable", &c, [&] { c.OnDisable(); });
    }
    if (c.awoken_) EngineCall("OnDestroy", &c, [&] { c.OnDestroy(); });
    if (!componentsById.count(cid)) return;  // freed meanwhile with its object
    KillTimersAndRoutines(c);
    componentsById.erase(cid);
    std::replace(components.begin(), components.end(), &c, static_cast<Component*>(nullptr));
    auto& list = c.object_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) {
        std::unique_ptr<Component> doomed = std::move(*it);
        list.erase(it);
    }
}

namespace {
void CollectTree(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (Transform* t : o.transform().children()) CollectTree(t->sceneObject(), out);
}
}  // namespace

void EngineWorld::DestroyObjectNow(SceneObject& root) {
    if (!objectsById.count(root.id_)) return;
    std::vector<SceneObject*> tree;
    CollectTree(root, tree);
    std::vector<std::uint64_t> ids;
    for (SceneObject* o : tree) {
        ids.push_back(o->id_);
        MarkDestroyRequested(*o);
    }
    // OnDisable for all, then OnDestroy for all.
    for (std::size_t k = 0; k < tree.size(); ++k) {
        if (!objectsById.count(ids[k])) continue;
        for (std::size_t i = 0; i < tree[k]->components_.size(); ++i) {
            Component* c = tree[k]->components_[i].get();
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                EngineCall("OnDisable", c, [&] { c->OnDisable(); });
            }
            if (!objectsById.count(ids[k])) break;
        }
    }
    for (std::size_t k = 0; k < tree.size(); ++k) {
        if (!objectsById.count(ids[k])) continue;
        for (std::size_t i = 0; i < tree[k]->components_.size(); ++i) {
            Component* c = tree[k]->components_[i].get();
            if (c->dead_) continue;
            c->dead_ = true;
            if (c->awoken_) EngineCall("OnDestroy", c, [&] { c->OnDestroy(); });
            if (!objectsById.count(ids[k])) break;
        }
    }
    if (!objectsById.count(root.id_)) return;
    // Free: detach the root, then every object of the tree as it stands now.
    tree.clear();
    CollectTree(root, tree);
    if (Transform* p = root.transform_.parent_) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &root.transform_), sib.end());
        root.transform_.parent_ = nullptr;
    }
    for (SceneObject* o : tree) {
        for (auto& c : o->components_) {
            KillTimersAndRoutines(*c);
            componentsById.erase(c->id_);
            std::replace(components.begin(), components.end(), c.get(), static_cast<Component*>(nullptr));
        }
        objectsById.erase(o->id_);
    }
    for (SceneObject* o : tree) {
        auto it = std::find_if(objects.begin(), objects.end(), [&](auto& p) { return p.get() == o; });
        if (it != objects.end()) it->reset();
    }
}

void EngineWorld::Compact() {
    components.erase(std::remove(components.begin(), components.end(), nullptr), components.end());
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    timers.erase(std::remove_if(timers.begin(), timers.end(), [](auto& t) { return t.dead; }), timers.end());
    routines.erase(std::remove_if(routines.begin(), routines.end(), [](auto& r) { return r.dead && !r.running; }),
                   routines.end());
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [](auto& h) { return h.dead; }), hooks.end());
}

void ApplicationResetForTests();

void EngineWorld::ResetAll() {
    for (auto& r : routines)
        if (r.root) r.root.destroy();
    routines.clear();
    timers.clear();
    componentsById.clear();
    components.clear();
    objectsById.clear();
    // Free children before parents do not matter: nothing calls back any more.
    objects.clear();
    hooks.clear();
    destroys.clear();
    listeners.clear();
    registeredTemplates.clear();
    templateCache.clear();
    sceneName.clear();
    pendingScene.reset();
    building = 0;
    fixedDeltaTime = 0.02f;
    timeScale = 1.0f;
    Time::UseManualClock();
    ApplicationResetForTests();
}

void Engine::ResetForTests() { EngineWorld::Get().ResetAll(); }

// ---------------------------------------------------------------- SceneObject

SceneObject::SceneObject(std::string name, std::uint64_t id) : name_(std::move(name)), id_(id) {}
SceneObject::~SceneObject() = default;

SceneObject& SceneObject::Create(std::string name, Transform* parent) {
    return EngineWorld::Get().NewObject(std::move(name), parent);
}

bool SceneObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent_)
        if (!t->object_->activeSelf_) return false;
    return true;
}

void SceneObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    bool was = activeInHierarchy();
    activeSelf_ = on;
    bool now = activeInHierarchy();
    if (was == now) return;
    auto& w = EngineWorld::Get();
    if (now) {
        w.ActivateTree(*this);
    } else {
        w.DeactivateTree(*this, true);
    }
}

Component& SceneObject::AddComponent(std::unique_ptr<Component> component) {
    return EngineWorld::Get().Attach(*this, std::move(component));
}

std::vector<Component*> SceneObject::components() const {
    std::vector<Component*> out;
    for (auto& c : components_) out.push_back(c.get());
    return out;
}

SceneObject* FindObjectById(std::uint64_t id) {
    auto& m = EngineWorld::Get().objectsById;
    auto it = m.find(id);
    return it == m.end() ? nullptr : it->second;
}

Component* FindComponentById(std::uint64_t id) {
    auto& m = EngineWorld::Get().componentsById;
    auto it = m.find(id);
    return it == m.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

std::unique_ptr<Component> Component::Clone() const {
    if (cloner_)
        if (auto c = cloner_(*this)) return c;
    if (settings_ && !typeName_.empty()) {
        auto& f = EngineWorld::Get().factories;
        auto it = f.find(typeName_);
        if (it != f.end()) {
            auto c = it->second.make(*static_cast<const json*>(settings_.get()));
            if (c) {
                c->enabled_ = enabled_;
                return c;
            }
        }
    }
    throw std::logic_error("component \"" + typeName_ + "\" of \"" + name() + "\" cannot be copied");
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (on) {
        if (awoken_ && !enabledCalled_ && !destroyRequested_ && object_->activeInHierarchy()) {
            enabledCalled_ = true;
            EngineCall("OnEnable", this, [&] { OnEnable(); });
        }
    } else if (enabledCalled_) {
        enabledCalled_ = false;
        EngineCall("OnDisable", this, [&] { OnDisable(); });
    }
}

bool Component::isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }
Transform& Component::transform() const { return object_->transform(); }
const std::string& Component::name() const { return object_->name(); }
const std::string& Component::tag() const { return object_->tag(); }
bool Component::CompareTag(std::string_view t) const { return object_->CompareTag(t); }

void Component::After(float seconds, std::function<void()> fn, std::string name) {
    auto& w = EngineWorld::Get();
    w.timers.push_back({w.timerSeq++, this, std::move(name), Time::timeAsDouble() + seconds, 0.0, std::move(fn)});
}

void Component::Repeat(float firstSeconds, float intervalSeconds, std::function<void()> fn, std::string name) {
    if (!(intervalSeconds > 0.0f)) throw std::invalid_argument("Repeat: the interval must be greater than 0");
    auto& w = EngineWorld::Get();
    w.timers.push_back({w.timerSeq++, this, std::move(name), Time::timeAsDouble() + firstSeconds,
                        static_cast<double>(intervalSeconds), std::move(fn)});
}

void Component::Cancel() {
    for (auto& t : EngineWorld::Get().timers)
        if (t.owner == this) t.dead = true;
}

void Component::Cancel(std::string_view name) {
    for (auto& t : EngineWorld::Get().timers)
        if (t.owner == this && t.name == name) t.dead = true;
}

bool Component::IsInvoking() const {
    for (auto& t : EngineWorld::Get().timers)
        if (t.owner == this && !t.dead) return true;
    return false;
}

bool Component::IsInvoking(std::string_view name) const {
    for (auto& t : EngineWorld::Get().timers)
        if (t.owner == this && !t.dead && t.name == name) return true;
    return false;
}

RoutineId Component::StartRoutine(Routine routine) {
    auto& w = EngineWorld::Get();
    Routine::Handle h = routine.Release();
    if (!h) return 0;
    if (dead_) {
        h.destroy();
        return 0;
    }
    RoutineId id = w.nextRoutine++;
    w.routines.push_back({id, this, h});
    std::size_t index = w.routines.size() - 1;
    w.routines[index].running = true;
    h.resume();
    // The vector may have grown meanwhile: look the record up again.
    auto it = std::find_if(w.routines.begin(), w.routines.end(), [&](auto& r) { return r.id == id; });
    it->running = false;
    if (it->dead || h.done()) {
        h.destroy();
        it->root = {};
        it->dead = true;
        return 0;
    }
    return id;
}

void Component::StopRoutine(RoutineId id) {
    for (auto& r : EngineWorld::Get().routines)
        if (r.id == id && r.owner == this && !r.dead) EngineWorld::Get().DestroyRoutine(r);
}

void Component::StopRoutines() { EngineWorld::Get().StopRoutinesOf(*this); }

int Component::runningRoutines() const {
    int n = 0;
    for (auto& r : EngineWorld::Get().routines)
        if (r.owner == this && !r.dead) ++n;
    return n;
}

void Component::Destroy(SceneObject& object, float delaySeconds) { Scene::Destroy(object, delaySeconds); }
void Component::Destroy(Component& component, float delaySeconds) { Scene::Destroy(component, delaySeconds); }
void Component::DontDestroyOnLoad(SceneObject& object) { Scene::DontDestroyOnLoad(object); }
