#pragma once
// Internal state of the engine stand-in; only the engine's own .cpp files include this.
#include <exception>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

struct EngineWorld {
    static EngineWorld& Get();
    ~EngineWorld();
    EngineWorld() = default;
    EngineWorld(EngineWorld&&) = default;
    // Frees the objects made from id firstId on, without callbacks (a failed build).
    void DiscardSince(std::uint64_t firstId);

    struct TimerRec {
        std::uint64_t seq;
        Component* owner;
        std::string name;
        double due;
        double interval;  // <= 0: once
        std::function<void()> fn;
        bool dead = false;
    };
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
    std::vector<Component*> components;
    std::unordered_map<std::uint64_t, Component*> componentsById;
    int building = 0;  // > 0 while a tree is built: no Awake yet

    std::vector<TimerRec> timers;
    std::uint64_t timerSeq = 0;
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

    // Clocks.
    std::unique_ptr<Clock> clock;
    double startSeconds = 0.0;
    double lastFrameStart = 0.0;
    double gameTime = 0.0;
    double unscaledTime = 0.0;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    double fixedTime = 0.0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    int frameCount = 0;
    bool inFixed = false;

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
    void RunBehaviours(void (Component::*fn)(), const char* what);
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
