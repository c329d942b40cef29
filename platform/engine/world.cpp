/*
 * Keeps scene objects and their components alive and runs their callbacks, along with the timers,
 * coroutines, phase lists, handles and tags tied to them. SceneObject and Component pass most
 * changes on to one EngineWorld, which owns the objects, while each object owns its components.
 * Ids come from one rising counter, so the lists stay in id order and can be binary searched.
 * Callbacks may destroy things, so ids are looked up again in objectsById and componentsById after
 * them. Removal often just empties slots, and Compact closes the gaps later.
 */
#include <algorithm>
#include <deque>
#include <filesystem>
#include <stdexcept>

#include "platform/engine/application.h"
#include "platform/engine/component_cache.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_world.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"

using nlohmann::json;

EngineWorld& EngineWorld::Make() {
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

// Goes by id alone: with firstId 40, objects 40, 41 and 42 go and object 39 stays.
void EngineWorld::DiscardSince(std::uint64_t firstId) {
    // A tree whose building failed: free it without callbacks (nothing was awoken).
    std::vector<SceneObject*> doomed;
    for (auto& o : objects)
        if (o && o->id_ >= firstId) doomed.push_back(o.get());
    for (SceneObject* o : doomed) {
        // Only a parent older than firstId survives, so only such a parent's child list needs
        // mending.
        if (Transform* p = o->transform_.parent_; p && p->object_->id_ < firstId) {
            auto& sib = p->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), &o->transform_), sib.end());
        }
        for (auto& c : o->components_) {
            KillTimersAndRoutines(*c);
            componentsById.erase(c->id_);
            ForgetComponent(*c);
        }
        Untag(*o);
        ForgetObject(*o);
    }
    // Freed in a second pass, because the first one still follows parent pointers between doomed
    // objects. The null entries stay until Compact.
    for (auto& o : objects)
        if (o && o->id_ >= firstId) o.reset();
}

// Rethrows the stored exception to learn its type and text, so e must hold one. A non-null c must
// be attached already, because name() reads its object.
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

// ---------------------------------------------------------------- handles

namespace {
// A freed entry of the table if there is one, else a new one at its end.
template <class T> std::uint32_t FreeOrNewSlot(std::vector<T>& table, std::vector<std::uint32_t>& free) {
    if (!free.empty()) {
        std::uint32_t slot = free.back();
        free.pop_back();
        return slot;
    }
    table.emplace_back();
    return static_cast<std::uint32_t>(table.size() - 1);
}

// Slots are reused, so the id is stored beside the pointer to show whom the slot belongs to now.
std::uint32_t TakeSlot(std::vector<engine_detail::HandleEntry>& table, std::vector<std::uint32_t>& free,
                       std::uint64_t id, void* p) {
    std::uint32_t slot = FreeOrNewSlot(table, free);
    table[slot] = {id, p};
    return slot;
}

void FreeSlot(std::vector<engine_detail::HandleEntry>& table, std::vector<std::uint32_t>& free, std::uint32_t slot,
              std::uint64_t id) {
    // If the id no longer matches, the slot was freed or handed on. Putting it on the free list
    // again would let two items share it.
    if (slot >= table.size() || table[slot].id != id) return;
    table[slot] = {};
    free.push_back(slot);
}

std::uint64_t lastLayout = 0;
}  // namespace

std::uint64_t engine_detail::NextLayout() { return ++lastLayout; }

void EngineWorld::ForgetObject(SceneObject& o) {
    objectsById.erase(o.id_);
    FreeSlot(engine_detail::Handles().objects, engine_detail::Handles().freeObjects, o.slot_, o.id_);
}

// ---------------------------------------------------------------- life cycle

SceneObject& EngineWorld::NewObject(std::string name, Transform* parent) {
    // Objects and components draw on the same counter, so an id names one item across both kinds,
    // and push_back keeps objects in id order.
    std::unique_ptr<SceneObject> o(new SceneObject(std::move(name), nextId++));
    SceneObject& ref = *o;
    objectsById[ref.id_] = &ref;
    ref.slot_ = TakeSlot(engine_detail::Handles().objects, engine_detail::Handles().freeObjects, ref.id_, &ref);
    objects.push_back(std::move(o));
    if (parent) {
        ref.transform_.parent_ = parent;
        parent->children_.push_back(&ref.transform_);
    }
    return ref;
}

// Takes ownership of c and enters it in the indexes before any callback, so Awake can already find
// it. While a tree is being built, or if the object is inactive, awoken_ stays false and Awake is
// left to ActivateTree.
Component& EngineWorld::Attach(SceneObject& o, std::unique_ptr<Component> c) {
    if (!c) throw std::invalid_argument("AddComponent: no component");
    Component& ref = *c;
    ref.object_ = &o;
    ref.id_ = nextId++;
    o.components_.push_back(std::move(c));
    o.ComponentsChanged();
    components.push_back({ref.id_, &ref});
    componentsById[ref.id_] = &ref;
    ref.slot_ = TakeSlot(engine_detail::Handles().components, engine_detail::Handles().freeComponents, ref.id_, &ref);
    // The newest id: last in creation order.
    for (TypeList* t : ListsOf(ref)) t->list.push_back(&ref);
    // Phases this type is known not to override are skipped from the start. This must come before
    // AddToPhases, which goes by noPhase_.
    if (auto known = typeNoPhase.find(&typeid(ref)); known != typeNoPhase.end()) ref.noPhase_ = known->second;
    AddToPhases(ref);
    if (building == 0 && o.activeInHierarchy()) {
        std::uint64_t id = ref.id_;
        ref.awoken_ = true;
        EngineCall("Awake", &ref, [&] { ref.Awake(); });
        // Awake may have destroyed or disabled the component or switched its object off. The id is
        // checked first, since ref can be read only while the component exists.
        if (componentsById.count(id) && ref.enabled_ && !ref.enabledCalled_ && o.activeInHierarchy() &&
            !ref.destroyRequested_) {
            // Set before the call, so that an OnEnable which disables its own component is still
            // paired with an OnDisable.
            ref.enabledCalled_ = true;
            QueueStart(ref);
            EngineCall("OnEnable", &ref, [&] { ref.OnEnable(); });
        }
    }
    return ref;
}

// Works from the parent down. A component is awoken once in its life but enabled on each
// activation, since DeactivateTree clears enabledCalled_. One with enabled_ off still gets Awake,
// just not OnEnable.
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
        // The callback may have freed the whole object, and with it the list this loop walks.
        if (!objectsById.count(oid)) return;
        if (!componentsById.count(cid)) continue;
        if (c->enabled_ && !c->enabledCalled_ && !c->destroyRequested_ && o.activeInHierarchy()) {
            c->enabledCalled_ = true;
            QueueStart(*c);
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

// The root is exempt from the activeSelf_ test because SetActive has already cleared that flag.
// Coroutines are stopped even for disabled components, while timers are left running.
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

// routineCount_ counts the routines not yet dead, so a zero saves the walk over the whole world's
// list.
void EngineWorld::StopRoutinesOf(Component& c) {
    if (c.routineCount_ == 0) return;
    for (auto& r : routines)
        if (!r.dead && r.owner == &c) DestroyRoutine(r);
}

// Lowers the owner's count once per routine, however many paths end it. The early return also
// means that the owner of a routine already stopped, which may be freed by now, is not touched.
void EngineWorld::EndRoutine(RoutineRec& r) {
    if (r.dead) return;
    r.dead = true;
    --r.owner->routineCount_;
}

void EngineWorld::DestroyRoutine(RoutineRec& r) {
    EndRoutine(r);
    // A coroutine may be destroyed only while it is suspended. One that stops itself is merely
    // marked, and whoever resumed it frees the frame afterwards, as StartRoutine does.
    if (!r.running && r.root) {
        r.root.destroy();
        r.root = {};
    }
}

void EngineWorld::PushTimer(double due, Component::TimerKey k) {
    timerHeap.push_back({due, k.seq, k.slot});
    std::push_heap(timerHeap.begin(), timerHeap.end(), TimerLater);
}

void EngineWorld::AddTimer(Component& owner, std::string name, double due, double interval, std::function<void()> fn) {
    // Slots are reused but sequence numbers are not, so an old key can be told from that of a
    // newer timer in the same slot.
    Component::TimerKey k{++timerSeq, FreeOrNewSlot(timers, freeTimers)};
    timers[k.slot] = TimerRec{&owner, std::move(name), due, interval, std::move(fn), false, k.seq};
    ++liveTimers;
    owner.timerIds_.push_back(k);
    PushTimer(due, k);
}

// The timer's heap entry is left behind. The emptied record tells Compact that the slot is unused.
void EngineWorld::FreeTimer(std::uint32_t slot) {
    timers[slot] = TimerRec{};
    freeTimers.push_back(slot);
    --liveTimers;
}

void EngineWorld::DropTimer(Component::TimerKey k) {
    TimerRec* t = FindTimer(k);
    if (!t) return;
    if (k.seq == firingTimer)
        t->dead = true;  // its call is running: freed once it returns
    else
        FreeTimer(k.slot);
}

void EngineWorld::KillTimersAndRoutines(Component& c) {
    for (Component::TimerKey k : c.timerIds_) DropTimer(k);
    c.timerIds_.clear();
    StopRoutinesOf(c);
}

// ---------------------------------------------------------------- lists

namespace {
bool SlotBefore(const EngineWorld::Slot& s, std::uint64_t id) { return s.id < id; }
}  // namespace

// Must run while the component is whole, because ListsOf needs its dynamic type. Typed lists are
// erased from directly, while components and the phase lists only get emptied slots.
void EngineWorld::ForgetComponent(Component& c) {
    Unlist(components, c);
    RemoveFromPhases(c);
    FreeSlot(engine_detail::Handles().components, engine_detail::Handles().freeComponents, c.slot_, c.id_);
    for (TypeList* t : ListsOf(c)) {
        auto at = std::lower_bound(t->list.begin(), t->list.end(), c.id_,
                                   [](const Component* x, std::uint64_t id) { return x->id_ < id; });
        if (at != t->list.end() && *at == &c) t->list.erase(at);
    }
}

// Worked out once per dynamic type by asking each entry of byType, then reused. The result points
// into byType and covers only what was there at that first call, so the two tables must change
// together.
std::vector<EngineWorld::TypeList*>& EngineWorld::ListsOf(const Component& c) {
    auto [it, fresh] = listsOf.try_emplace(&typeid(c));
    if (fresh)
        for (auto& [type, t] : byType)
            if (t.is(&c)) it->second.push_back(&t);
    return it->second;
}

// Several slots can share an id: a component that slept and was merged back before the sweep has
// an emptied slot and a live one. Emptying instead of erasing leaves the other slots in place.
void EngineWorld::Unlist(std::vector<Slot>& list, const Component& c) {
    for (auto it = std::lower_bound(list.begin(), list.end(), c.id_, SlotBefore); it != list.end() && it->id == c.id_;
         ++it)
        if (it->c == &c) it->c = nullptr;
}

// An emptied slot does not count, or a woken component could not return before the sweep.
bool EngineWorld::Listed(const std::vector<Slot>& list, std::uint64_t id) {
    for (auto it = std::lower_bound(list.begin(), list.end(), id, SlotBefore); it != list.end() && it->id == id; ++it)
        if (it->c) return true;
    return false;
}

// A set bit p in noPhase_ means no part in phase p: a value of 5, bits 0 and 2, skips phases[0]
// and phases[2]. Appending keeps the id order only because the component is the newest; woken ones
// go through MergeWoken.
void EngineWorld::AddToPhases(Component& c) {
    for (int p = 0; p < kPhases; ++p)
        if (!(c.noPhase_ & (1u << p))) phases[p].push_back({c.id_, &c});
}

void EngineWorld::RemoveFromPhases(Component& c) {
    for (int p = 0; p < kPhases; ++p)
        if (!(c.noPhase_ & (1u << p))) Unlist(phases[p], c);
}

// Takes a component out of a phase once its call has reached the base method, and notes it for
// later instances of the type. An override must therefore not call the base method, or its whole
// type would drop out.
void EngineWorld::PhaseNotOverridden(Component& c, Phase phase) {
    const auto bit = static_cast<std::uint8_t>(1u << phase);
    if (c.noPhase_ & bit) return;
    Unlist(phases[phase], c);
    c.noPhase_ |= bit;
    typeNoPhase[&typeid(c)] |= bit;
}

// Components that fell asleep again or died since Wake are skipped. Wake, Sleep, Wake puts an id
// in woken twice; the second time Listed finds the first entry, so nothing runs twice in a phase.
void EngineWorld::MergeWoken() {
    if (woken.empty()) return;
    std::vector<std::uint64_t> ids;
    ids.swap(woken);
    for (std::uint64_t id : ids) {
        Component* c = FindComponentById(id);
        if (!c || c->sleeping_ || c->dead_) continue;
        for (int p = 0; p < kPhases; ++p) {
            if ((c->noPhase_ & (1u << p)) || Listed(phases[p], id)) continue;
            auto& list = phases[p];
            // Lands behind emptied slots of the same id: among ids 3, 7 and 9, a returning 7 goes
            // just before 9.
            auto at = std::upper_bound(list.begin(), list.end(), id,
                                       [](std::uint64_t v, const Slot& s) { return v < s.id; });
            list.insert(at, Slot{id, c});
        }
    }
}

// Ids are queued instead of pointers, so a component destroyed while waiting can be recognised.
// The flags prevent a second entry when it is disabled and enabled again.
void EngineWorld::QueueStart(Component& c) {
    if (c.started_ || c.startQueued_) return;
    c.startQueued_ = true;
    startQueue.push_back(c.id_);
}

// Lists are indexed by tag id and kept in object id order; ids of 0 and below have none. Tag 4 on
// an empty table grows it to 5 lists. Untag has to come first, since it finds the old list through
// tag_.
void EngineWorld::Retag(SceneObject& o, Tag t) {
    if (o.tag_ == t) return;
    Untag(o);
    o.tag_ = t;
    if (t.id_ <= 0) return;
    if (tagged.size() <= static_cast<std::size_t>(t.id_)) tagged.resize(static_cast<std::size_t>(t.id_) + 1);
    auto& list = tagged[static_cast<std::size_t>(t.id_)];
    auto at = std::upper_bound(list.begin(), list.end(), o.id_,
                               [](std::uint64_t v, const SceneObject* x) { return v < x->id_; });
    list.insert(at, &o);
}

// Must run before an object is freed, because tagged holds plain pointers.
void EngineWorld::Untag(SceneObject& o) {
    if (o.tag_.id_ <= 0 || tagged.size() <= static_cast<std::size_t>(o.tag_.id_)) return;
    auto& list = tagged[static_cast<std::size_t>(o.tag_.id_)];
    auto at = std::lower_bound(list.begin(), list.end(), o.id_,
                               [](const SceneObject* x, std::uint64_t v) { return x->id_ < v; });
    if (at != list.end() && *at == &o) list.erase(at);
}

// The flag keeps Attach, ActivateTree and SetEnabled from calling OnEnable on something about to
// go.
void EngineWorld::MarkDestroyRequested(SceneObject& o) {
    o.destroyRequested_ = true;
    for (auto& c : o.components_) c->destroyRequested_ = true;
    for (Transform* t : o.transform_.children_) MarkDestroyRequested(t->sceneObject());
}

void EngineWorld::DestroyComponentNow(Component& c) {
    if (c.dead_) return;
    if (c.GoesOnlyWithItsObject()) {
        // The mark is taken back, or the surviving component could not be enabled again.
        c.destroyRequested_ = false;
        Log::Error("a component of " + c.object_->name() + " goes only with its object: it was not destroyed alone");
        return;
    }
    // Set before the callbacks, so that a destroy request made from inside them returns at once
    // instead of running them twice.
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
    ForgetComponent(c);
    auto& list = c.object_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) {
        // Holding the component here keeps c readable for the lines below. Its destructor runs at
        // the end of the block, when the list is in order again.
        std::unique_ptr<Component> doomed = std::move(*it);
        list.erase(it);
        c.object_->ComponentsChanged();
    }
}

namespace {
void CollectTree(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (Transform* t : o.transform().children()) CollectTree(t->sceneObject(), out);
}
}  // namespace

// Works in stages, marking, disabling, OnDestroy and freeing, so that callbacks of one object can
// still reach others of the tree.
void EngineWorld::DestroyObjectNow(SceneObject& root) {
    if (!objectsById.count(root.id_)) return;
    std::vector<SceneObject*> tree;
    CollectTree(root, tree);
    // Noted in advance, because tree[k] may be read only while ids[k] is still found in
    // objectsById.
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
            // Passes over a component whose OnDestroy was called or is under way, such as one
            // destroyed on its own from a callback.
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
    // The indexes are cleaned for the whole tree before the first object is freed, since this
    // clean-up still reads the objects and components.
    for (SceneObject* o : tree) {
        for (auto& c : o->components_) {
            KillTimersAndRoutines(*c);
            componentsById.erase(c->id_);
            ForgetComponent(*c);
        }
        Untag(*o);
        ForgetObject(*o);
    }
    // Leaves a null entry, so the other objects keep their positions until Compact.
    for (SceneObject* o : tree) {
        auto it = std::find_if(objects.begin(), objects.end(), [&](auto& p) { return p.get() == o; });
        if (it != objects.end()) it->reset();
    }
}

// Shifts positions in the lists it sweeps, so it must not run while one of them is being walked.
void EngineWorld::Compact() {
    auto gone = [](const Slot& s) { return s.c == nullptr; };
    components.erase(std::remove_if(components.begin(), components.end(), gone), components.end());
    MergeWoken();
    for (auto& list : phases) list.erase(std::remove_if(list.begin(), list.end(), gone), list.end());
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    // Entries of timers cancelled before they were due: swept once they outnumber the live ones.
    if (timerHeap.size() > 2 * liveTimers + 1024) {
        // With 100 live timers the rebuild starts above 1224 entries. The fixed 1024 keeps small
        // heaps from being rebuilt over and over.
        timerHeap.clear();
        for (std::size_t slot = 0; slot < timers.size(); ++slot)
            if (timers[slot].seq) timerHeap.push_back({timers[slot].due, timers[slot].seq, static_cast<std::uint32_t>(slot)});
        std::make_heap(timerHeap.begin(), timerHeap.end(), TimerLater);
    }
    // A dead routine that is still running keeps its record, because StartRoutine looks it up by
    // id after the resume.
    routines.erase(std::remove_if(routines.begin(), routines.end(), [](auto& r) { return r.dead && !r.running; }),
                   routines.end());
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [](auto& h) { return h.dead; }), hooks.end());
}

void ApplicationResetForTests();

// Coroutine frames go first, while the objects they may refer to still exist. nextId keeps
// counting, so ids from before the reset do not match new objects. typeNoPhase stays too, as it
// depends on the type alone. Time runs on the manual clock afterwards.
void EngineWorld::ResetAll() {
    for (auto& r : routines)
        if (r.root) r.root.destroy();
    routines.clear();
    timers.clear();
    freeTimers.clear();
    liveTimers = 0;
    timerHeap.clear();
    firingTimer = 0;
    componentsById.clear();
    components.clear();
    for (auto& list : phases) list.clear();
    byType.clear();
    listsOf.clear();
    engine_detail::Handles() = {};
    woken.clear();
    startQueue.clear();
    tagged.clear();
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
    engine_detail::frameClocks.fixedDeltaTime = 0.02f;
    engine_detail::frameClocks.timeScale = 1.0f;
    Time::UseManualClock();
    ApplicationResetForTests();
}

void Engine::ResetForTests() { EngineWorld::Get().ResetAll(); }


// ---------------------------------------------------------------- tags

namespace {
// Every tag name ever used, for the whole process (Tag constants outlive engine resets).
struct TagTable {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // A deque does not move its strings when it grows at the end, so the references given out by
    // name() stay valid.
    std::deque<std::string> names{"Untagged"};
    std::unordered_map<std::string, int, Hash, std::equal_to<>> ids{{"Untagged", 0}};
    static TagTable& Get() {
        static TagTable t;
        return t;
    }
};
}  // namespace

// The id is the name's place in names: Untagged has 0 and the first new name gets 1.
Tag::Tag(std::string_view name) {
    auto& t = TagTable::Get();
    if (auto it = t.ids.find(name); it != t.ids.end()) {
        id_ = it->second;
        return;
    }
    id_ = static_cast<int>(t.names.size());
    t.names.emplace_back(name);
    t.ids.emplace(t.names.back(), id_);
}

// Unlike the constructor, this registers nothing. An unknown name gives -1, for which name() is
// empty and Retag keeps no list.
Tag Tag::Find(std::string_view name) {
    auto& t = TagTable::Get();
    auto it = t.ids.find(name);
    return Tag(it == t.ids.end() ? -1 : it->second, true);
}

const std::string& Tag::name() const {
    static const std::string none;
    auto& t = TagTable::Get();
    return id_ >= 0 && static_cast<std::size_t>(id_) < t.names.size() ? t.names[static_cast<std::size_t>(id_)] : none;
}

// ---------------------------------------------------------------- SceneObject

void SceneObject::SetTag(Tag t) { EngineWorld::Get().Retag(*this, t); }

SceneObject::SceneObject(std::string name, std::uint64_t id) : name_(std::move(name)), id_(id) {}
SceneObject::~SceneObject() = default;

SceneObject& SceneObject::Create(std::string name, Transform* parent) {
    return EngineWorld::Get().NewObject(std::move(name), parent);
}

// Climbs to the root on each call, so no cached state has to follow changes of parent or flag.
bool SceneObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent_)
        if (!t->object_->activeSelf_) return false;
    return true;
}

// Callbacks run only if the effective state changes. Under an inactive parent just the flag is
// set, and ActivateTree reads it when the parent comes on.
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

// Gives null for an id that is not indexed, which MergeWoken relies on for components destroyed
// since they woke.
Component* FindComponentById(std::uint64_t id) {
    auto& m = EngineWorld::Get().componentsById;
    auto it = m.find(id);
    return it == m.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

// Reached only by types that do not override them: such a component leaves the phase's list.
void Component::FixedUpdate() { EngineWorld::Get().PhaseNotOverridden(*this, EngineWorld::kFixedPhase); }
void Component::Update() { EngineWorld::Get().PhaseNotOverridden(*this, EngineWorld::kUpdatePhase); }
void Component::LateUpdate() { EngineWorld::Get().PhaseNotOverridden(*this, EngineWorld::kLatePhase); }

// Affects the phase lists only; timers and coroutines go on.
void Component::Sleep() {
    if (sleeping_) return;
    sleeping_ = true;
    if (!dead_) EngineWorld::Get().RemoveFromPhases(*this);
}

// Waking waits for MergeWoken, because inserting into a phase list shifts the slots behind the new
// one, while falling asleep just empties a slot.
void Component::Wake() {
    if (!sleeping_) return;
    sleeping_ = false;
    if (!dead_) EngineWorld::Get().woken.push_back(id_);
}

// Tries the component's own cloner, then the factory for typeName_ with the stored settings. A
// null from either counts as a failure, and if both fail it throws. The cast holds only if
// settings_ points to a json.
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

// If the component is not awoken or its object is inactive, only the flag changes and ActivateTree
// calls OnEnable later. OnDisable follows only an earlier OnEnable.
void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (on) {
        if (awoken_ && !enabledCalled_ && !destroyRequested_ && object_->activeInHierarchy()) {
            enabledCalled_ = true;
            EngineWorld::Get().QueueStart(*this);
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
bool Component::CompareTag(Tag t) const { return object_->CompareTag(t); }

// The interval of 0 stands for a single call, which is why Repeat refuses it.
void Component::After(float seconds, std::function<void()> fn, std::string name) {
    EngineWorld::Get().AddTimer(*this, std::move(name), Time::timeAsDouble() + seconds, 0.0, std::move(fn));
}

void Component::Repeat(float firstSeconds, float intervalSeconds, std::function<void()> fn, std::string name) {
    // The negated form refuses NaN as well as 0 and negative values.
    if (!(intervalSeconds > 0.0f)) throw std::invalid_argument("Repeat: the interval must be greater than 0");
    EngineWorld::Get().AddTimer(*this, std::move(name), Time::timeAsDouble() + firstSeconds,
                                static_cast<double>(intervalSeconds), std::move(fn));
}

void Component::Cancel() {
    auto& w = EngineWorld::Get();
    std::vector<TimerKey> ids;
    // Taken out first, because dropping a timer destroys its function and whatever that captured,
    // and the member list should not be walked meanwhile.
    ids.swap(timerIds_);
    for (TimerKey k : ids) w.DropTimer(k);
}

void Component::Cancel(std::string_view name) {
    auto& w = EngineWorld::Get();
    std::erase_if(timerIds_, [&](TimerKey k) {
        // Names need not be unique, so each matching timer of this component is dropped.
        const EngineWorld::TimerRec* t = w.FindTimer(k);
        if (!t || t->name != name) return false;
        w.DropTimer(k);
        return true;
    });
}

bool Component::IsInvoking() const { return !timerIds_.empty(); }

bool Component::IsInvoking(std::string_view name) const {
    auto& w = EngineWorld::Get();
    for (TimerKey k : timerIds_)
        if (const EngineWorld::TimerRec* t = w.FindTimer(k); t && t->name == name) return true;
    return false;
}

// Runs the routine at once up to its first suspension. The result is 0 if nothing is left to
// track: an empty routine, a dead component, or a routine that finished or was stopped during this
// first run.
RoutineId Component::StartRoutine(Routine routine) {
    auto& w = EngineWorld::Get();
    // The frame now belongs to this method, so each path has to record or destroy it.
    Routine::Handle h = routine.Release();
    if (!h) return 0;
    if (dead_) {
        h.destroy();
        return 0;
    }
    RoutineId id = w.nextRoutine++;
    w.routines.push_back({id, this, h});
    ++routineCount_;
    std::size_t index = w.routines.size() - 1;
    // Tells DestroyRoutine that the frame is executing, so a stop from inside only marks the
    // record.
    w.routines[index].running = true;
    h.resume();
    // The vector may have grown meanwhile: look the record up again.
    auto it = std::find_if(w.routines.begin(), w.routines.end(), [&](auto& r) { return r.id == id; });
    // From the resume on, only w, h and the record are used and not this, because the routine may
    // have destroyed its own component.
    it->running = false;
    if (it->dead || h.done()) {
        h.destroy();
        it->root = {};
        w.EndRoutine(*it);
        return 0;
    }
    return id;
}

// The owner must match, so a component cannot stop another one's routine by id.
void Component::StopRoutine(RoutineId id) {
    for (auto& r : EngineWorld::Get().routines)
        if (r.id == id && r.owner == this && !r.dead) EngineWorld::Get().DestroyRoutine(r);
}

void Component::StopRoutines() { EngineWorld::Get().StopRoutinesOf(*this); }

int Component::runningRoutines() const { return routineCount_; }

void Component::Destroy(SceneObject& object, float delaySeconds) { Scene::Destroy(object, delaySeconds); }
void Component::Destroy(Component& component, float delaySeconds) { Scene::Destroy(component, delaySeconds); }
void Component::DontDestroyOnLoad(SceneObject& object) { Scene::DontDestroyOnLoad(object); }
