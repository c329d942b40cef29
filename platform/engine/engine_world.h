#pragma once
// Internal state of the engine stand-in; only the engine's own .cpp files include this.
#include <exception>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

struct EngineWorld {
    // Asked by every engine call: inline, so that it costs one test and no call.
    static EngineWorld& Get() {
        static EngineWorld& w = Make();
        return w;
    }
    static EngineWorld& Make();  // the one world, built on first use
    ~EngineWorld();
    EngineWorld() = default;
    EngineWorld(EngineWorld&&) = default;
    // Frees the objects made from id firstId on, without callbacks (a failed build).
    void DiscardSince(std::uint64_t firstId);

    struct TimerRec {
        Component* owner;
        std::string name;
        double due;
        double interval;  // <= 0: once
        std::function<void()> fn;
        bool dead = false;  // cancelled while its call runs; freed after it
        std::uint64_t seq = 0;  // 0: a free entry
    };
    struct TimerDue {
        double due;
        std::uint64_t seq;
        std::uint32_t slot;
    };
    // A component in a list kept in creation order (instance ids rise with creation); the
    // pointer is null once it left the list, until the list is compacted at frame end.
    struct Slot {
        std::uint64_t id;
        Component* c;
    };
    enum Phase { kFixedPhase, kUpdatePhase, kLatePhase, kPhases };
    // Heap order: the earliest due (then the earliest made) on top.
    static bool TimerLater(const TimerDue& a, const TimerDue& b) {
        return a.due != b.due ? a.due > b.due : a.seq > b.seq;
    }
    struct RoutineRec {
        RoutineId id;
        Component* owner;
        Routine::Handle root;
        bool dead = false;
        bool running = false;
    };
    struct HookRec {
        FrameLoop::HookId id;
        FramePhase phase;
        int order;
        std::function<void()> fn;
        bool dead = false;
    };
    struct PendingDestroy {
        std::uint64_t id;
        bool isObject;
        double due;
    };
    struct Factory {
        Scene::ComponentFactory make;
        Component::Cloner clone = nullptr;
    };

    // Objects and components in creation order; entries become null when freed and
    // are compacted at frame end.
    std::uint64_t nextId = 1;
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::unordered_map<std::uint64_t, SceneObject*> objectsById;
    std::vector<Slot> components;
    std::unordered_map<std::uint64_t, Component*> componentsById;
    int building = 0;  // > 0 while a tree is built: no Awake yet
    // The components of each phase, without those whose type does not override its callback
    // and those asleep. Woken ones wait in `woken` until the next phase starts.
    std::vector<Slot> phases[kPhases];
    std::vector<std::uint64_t> woken;
    // Phases each component type leaves alone, learnt from its first call.
    std::unordered_map<const std::type_info*, std::uint8_t> typeNoPhase;
    // Components by searched type in creation order, made once at the type's first search and
    // kept up as components come and go.
    struct TypeList {
        bool (*is)(const Component*) = nullptr;
        std::vector<Component*> list;
    };
    std::unordered_map<const std::type_info*, TypeList> byType;
    // The lists that components of one concrete type belong to (learnt from the first one).
    std::unordered_map<const std::type_info*, std::vector<TypeList*>> listsOf;
    std::vector<TypeList*>& ListsOf(const Component& c);
    // Components enabled but not started yet, by instance id.
    std::vector<std::uint64_t> startQueue;
    // Objects by tag (index = tag id; "Untagged" is not indexed), in creation order.
    std::vector<std::vector<SceneObject*>> tagged;

    // Timers by number, and a min-heap of (due, number) with one entry per live timer
    // (entries of cancelled timers are skipped and swept now and then).
    // The records sit in a table whose entries are reused, and a timer is found by its entry
    // and number with no hash look-up.
    std::vector<TimerRec> timers;
    std::vector<std::uint32_t> freeTimers;
    std::size_t liveTimers = 0;
    TimerRec* FindTimer(Component::TimerKey k) {
        return k.slot < timers.size() && timers[k.slot].seq == k.seq ? &timers[k.slot] : nullptr;
    }
    void FreeTimer(std::uint32_t slot);
    std::vector<TimerDue> timerHeap;
    // Buffers the frame reuses (taken by swap, so a nested frame simply starts a fresh one).
    std::vector<TimerDue> dueScratch;
    std::vector<FrameLoop::HookId> hookScratch;
    std::uint64_t timerSeq = 0;
    std::uint64_t firingTimer = 0;  // the timer whose call runs (0: none)
    std::vector<RoutineRec> routines;
    RoutineId nextRoutine = 1;
    std::vector<HookRec> hooks;
    FrameLoop::HookId nextHook = 1;
    std::vector<PendingDestroy> destroys;

    std::string sceneName;
    std::optional<std::string> pendingScene;
    std::vector<std::pair<Scene::ListenerId, std::function<void(const std::string&)>>> listeners;
    Scene::ListenerId nextListener = 1;
    std::map<std::string, Factory, std::less<>> factories;
    std::map<std::string, nlohmann::json, std::less<>> registeredTemplates;
    std::map<std::string, nlohmann::json, std::less<>> templateCache;

    // Clocks (the frame's values are engine_detail::frameClocks, which Time reads inline).
    std::unique_ptr<Clock> clock;
    double startSeconds = 0.0;
    double lastFrameStart = 0.0;

    // Life cycle.
    SceneObject& NewObject(std::string name, Transform* parent);
    Component& Attach(SceneObject& o, std::unique_ptr<Component> c);
    void ActivateTree(SceneObject& o);    // Awake/OnEnable where needed, pre-order
    void DeactivateTree(SceneObject& o, bool isRoot);  // OnDisable, routines stopped
    void ActivationChanged(SceneObject& o, bool nowActive);
    void DestroyObjectNow(SceneObject& o);
    void DestroyComponentNow(Component& c);
    void MarkDestroyRequested(SceneObject& o);
    void KillTimersAndRoutines(Component& c);
    void AddTimer(Component& owner, std::string name, double due, double interval, std::function<void()> fn);
    void DropTimer(Component::TimerKey k);
    void PushTimer(double due, Component::TimerKey k);
    void EndRoutine(RoutineRec& r);
    // Lists in creation order.
    static void Unlist(std::vector<Slot>& list, const Component& c);
    static bool Listed(const std::vector<Slot>& list, std::uint64_t id);
    void AddToPhases(Component& c);
    void ForgetComponent(Component& c);  // out of every list: it is being freed
    void ForgetObject(SceneObject& o);     // out of the lookups: it is being freed
    void RemoveFromPhases(Component& c);
    void PhaseNotOverridden(Component& c, Phase phase);
    void MergeWoken();
    void QueueStart(Component& c);
    void Retag(SceneObject& o, Tag t);
    void Untag(SceneObject& o);
    const std::vector<SceneObject*>* TaggedWith(Tag t) const {
        return t.id_ > 0 && static_cast<std::size_t>(t.id_) < tagged.size() ? &tagged[static_cast<std::size_t>(t.id_)]
                                                                             : nullptr;
    }
    void StopRoutinesOf(Component& c);
    void DestroyRoutine(RoutineRec& r);
    void Compact();
    void ResetAll();

    // Building from JSON; no Awake (the caller activates).
    SceneObject& Build(const nlohmann::json& j, Transform* parent);
    SceneObject& Copy(const SceneObject& original, Transform* parent, bool isRoot);
    const nlohmann::json& TemplateJson(std::string_view name);
    void LoadSceneJson(const std::string& name, const nlohmann::json& scene);

    // Frame phases.
    void RunHooks(FramePhase phase);
    void RunStarts();
    void CallQuit(Component& c);
    void RunBehaviours(Phase phase, void (Component::*fn)(), const char* what);
    void RunTimers();
    void RunRoutines();
    void RunFrameEnd();
};

// Runs one engine callback; a fault is logged and the frame goes on.
void EngineLogFault(const char* what, const Component* c, std::exception_ptr e);
template <class F> void EngineCall(const char* what, const Component* c, F&& fn) {
    try {
        fn();
    } catch (...) {
        EngineLogFault(what, c, std::current_exception());
    }
}
