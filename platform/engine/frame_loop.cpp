#include "platform/engine/frame_loop.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/engine/application.h"
#include "platform/engine/engine_world.h"
#include "platform/engine/log.h"

namespace {
EngineWorld& W() { return EngineWorld::Get(); }
// At most this much game time is made up in fixed steps in one frame; the rest is
// dropped so that one slow frame does not start a spiral of catch-up steps.
constexpr double kMaxFixedCatchUp = 1.0 / 3.0;
}  // namespace

FrameLoop::HookId FrameLoop::AddHook(FramePhase phase, std::function<void()> fn, int order) {
    auto& hooks = W().hooks;
    HookId id = W().nextHook++;
    // Keep the list sorted by order; equal orders keep registration order.
    auto pos = std::upper_bound(hooks.begin(), hooks.end(), order, [](int o, auto& h) { return o < h.order; });
    hooks.insert(pos, EngineWorld::HookRec{id, phase, order, std::move(fn)});
    return id;
}

void FrameLoop::RemoveHook(HookId id) {
    for (auto& h : W().hooks)
        if (h.id == id) {
            h.dead = true;
            h.fn = nullptr;
        }
}

namespace {
// Lends a reused buffer to one call and takes it back, keeping its capacity.
template <class T> struct Scratch {
    std::vector<T>& home;
    std::vector<T> v;
    explicit Scratch(std::vector<T>& h) : home(h) {
        v.swap(home);
        v.clear();
    }
    ~Scratch() {
        v.clear();
        if (v.capacity() > home.capacity()) v.swap(home);
    }
};
}  // namespace

void EngineWorld::RunHooks(FramePhase phase) {
    Scratch<FrameLoop::HookId> scratch(hookScratch);
    std::vector<FrameLoop::HookId>& ids = scratch.v;
    for (auto& h : hooks)
        if (h.phase == phase && !h.dead) ids.push_back(h.id);
    // Hooks may add or remove hooks while they run. Inserts keep the relative order of the
    // others, so each id of the snapshot is found at or after the previous one's position.
    std::size_t cursor = 0;
    for (FrameLoop::HookId id : ids) {
        std::size_t j = cursor;
        while (j < hooks.size() && hooks[j].id != id) ++j;
        if (j == hooks.size()) continue;
        cursor = j + 1;
        if (hooks[j].dead) continue;
        std::function<void()> fn = hooks[j].fn;
        if (fn) EngineCall("frame hook", nullptr, fn);
    }
}

void EngineWorld::RunStarts() {
    // In creation order; those enabled by a Start are started in the same pass.
    while (!startQueue.empty()) {
        std::vector<std::uint64_t> batch;
        batch.swap(startQueue);
        std::sort(batch.begin(), batch.end());
        for (std::uint64_t id : batch) {
            Component* c = FindComponentById(id);
            if (!c) continue;
            c->startQueued_ = false;
            // One disabled meanwhile is queued again when it is next enabled.
            if (c->started_ || !c->awoken_ || !c->enabledCalled_ || c->destroyRequested_) continue;
            c->started_ = true;
            EngineCall("Start", c, [&] { c->Start(); });
        }
    }
}

void EngineWorld::RunBehaviours(Phase phase, void (Component::*fn)(), const char* what) {
    MergeWoken();
    auto& list = phases[phase];
    std::size_t n = list.size();  // those added meanwhile have not started yet
    // The components lie apart on the heap: fetching a few ahead hides the wait for each one.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(list[i + kAhead].c);
        Component* c = list[i].c;
        if (c && c->started_ && c->enabledCalled_ && !c->destroyRequested_) EngineCall(what, c, [&] { (c->*fn)(); });
    }
}

void EngineWorld::CallQuit(Component& c) {
    if (c.awoken_ && !c.dead_) EngineCall("OnApplicationQuit", &c, [&] { c.OnApplicationQuit(); });
}

void EngineWorld::RunTimers() {
    // Those due now, by due time then creation, taken before any fires: calls added while
    // firing wait for the next frame, and a repeating call fires at most once a frame.
    Scratch<TimerDue> scratch(dueScratch);
    std::vector<TimerDue>& due = scratch.v;
    while (!timerHeap.empty() && timerHeap.front().due <= engine_detail::frameClocks.gameTime) {
        std::pop_heap(timerHeap.begin(), timerHeap.end(), TimerLater);
        TimerDue d = timerHeap.back();
        timerHeap.pop_back();
        const TimerRec* t = FindTimer({d.seq, d.slot});
        if (t && t->due == d.due) due.push_back(d);  // else cancelled
    }
    for (const TimerDue& d : due) {
        const Component::TimerKey k{d.seq, d.slot};
        TimerRec* found = FindTimer(k);
        if (!found) continue;  // cancelled by one fired before it
        TimerRec& t = *found;
        Component* owner = t.owner;
        if (owner->destroyRequested_) {
            PushTimer(t.due, k);  // dies with its component at frame end
            continue;
        }
        if (t.interval > 0.0) {
            t.due += t.interval;
            // Taken out while it runs: a call that adds timers may move the table.
            std::function<void()> fn = std::move(t.fn);
            firingTimer = d.seq;
            EngineCall("timer", owner, fn);
            firingTimer = 0;
            TimerRec* after = FindTimer(k);
            if (!after) continue;  // every timer went (a reset)
            if (after->dead) {
                FreeTimer(d.slot);
            } else {
                after->fn = std::move(fn);
                PushTimer(after->due, k);
            }
        } else {
            std::function<void()> fn = std::move(t.fn);
            std::erase_if(owner->timerIds_, [&](Component::TimerKey o) { return o.seq == d.seq; });
            FreeTimer(d.slot);
            EngineCall("timer", owner, fn);
        }
    }
}

void EngineWorld::RunRoutines() {
    std::size_t count = routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (routines[i].dead || !routines[i].root) continue;
        if (routines[i].owner->destroyRequested_) continue;
        Routine::Handle inner = routine_detail::Innermost(routines[i].root);
        bool over = false;
        EngineCall("routine wait", routines[i].owner, [&] { over = routine_detail::WaitOver(inner); });
        if (!over) continue;
        inner.promise().wait = {};
        routines[i].running = true;
        inner.resume();  // faults inside end the routine (logged by its promise)
        routines[i].running = false;
        if (routines[i].dead || routines[i].root.done()) {
            routines[i].root.destroy();
            routines[i].root = {};
            EndRoutine(routines[i]);
        }
    }
}

void EngineWorld::RunFrameEnd() {
    for (std::size_t i = 0; i < destroys.size(); ++i) {
        if (destroys[i].due > engine_detail::frameClocks.gameTime) continue;
        PendingDestroy d = destroys[i];
        destroys.erase(destroys.begin() + static_cast<std::ptrdiff_t>(i));
        --i;
        if (d.isObject) {
            if (SceneObject* o = FindObjectById(d.id)) DestroyObjectNow(*o);
        } else if (Component* c = FindComponentById(d.id)) {
            DestroyComponentNow(*c);
        }
    }
    if (pendingScene) {
        std::string name = std::move(*pendingScene);
        pendingScene.reset();
        try {
            Scene::LoadSceneNow(name);
        } catch (const std::exception& e) {
            Log::Error("scene load \"" + name + "\" failed: " + e.what());
        }
    }
    RunHooks(FramePhase::FrameEnd);
    Compact();
}

void FrameLoop::RunFrame() {
    auto& w = W();
    auto& t = engine_detail::frameClocks;
    double now = w.clock->Seconds();
    double elapsed = std::max(0.0, now - w.lastFrameStart);
    w.lastFrameStart = now;
    ++t.frameCount;
    t.unscaledDeltaTime = static_cast<float>(elapsed);
    t.deltaTime = static_cast<float>(elapsed * t.timeScale);
    t.gameTime += elapsed * t.timeScale;
    t.unscaledTime = now - w.startSeconds;

    w.RunHooks(FramePhase::EarlyUpdate);
    w.RunStarts();

    if (t.gameTime - t.fixedTime > kMaxFixedCatchUp) t.fixedTime = t.gameTime - kMaxFixedCatchUp;
    // The step is a float, game time a sum of doubles: allow for the float's rounding.
    while (t.fixedTime + t.fixedDeltaTime <= t.gameTime + 1e-5) {
        t.fixedTime += t.fixedDeltaTime;
        t.inFixed = true;
        w.RunBehaviours(EngineWorld::kFixedPhase, &Component::FixedUpdate, "FixedUpdate");
        w.RunHooks(FramePhase::FixedUpdate);
        t.inFixed = false;
    }

    w.RunStarts();
    w.RunBehaviours(EngineWorld::kUpdatePhase, &Component::Update, "Update");
    w.RunHooks(FramePhase::Update);
    w.RunTimers();
    w.RunRoutines();
    w.RunBehaviours(EngineWorld::kLatePhase, &Component::LateUpdate, "LateUpdate");
    w.RunHooks(FramePhase::LateUpdate);
    w.RunHooks(FramePhase::PostLateUpdate);
    w.RunFrameEnd();
}

void FrameLoop::Step(double seconds) {
    auto* manual = dynamic_cast<ManualClock*>(&Time::clock());
    if (!manual) throw std::logic_error("FrameLoop::Step needs the manual clock");
    manual->Advance(seconds);
    RunFrame();
}

void FrameLoop::StepFrames(int frames, double seconds) {
    for (int i = 0; i < frames; ++i) Step(seconds);
}

int FrameLoop::Run() {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    while (!Application::quitRequested()) {
        RunFrame();
        Log::FlushRepeats();
        if (Application::quitRequested()) break;
        int fps = Application::targetFrameRate();
        if (fps <= 0) fps = 60;
        next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
        auto now = clock::now();
        if (next < now) next = now;  // running late: do not try to catch up
        // Sleep in short slices so a quit signal is seen quickly.
        while (clock::now() < next && !Application::quitRequested())
            std::this_thread::sleep_for(std::min<clock::duration>(next - clock::now(), std::chrono::milliseconds(10)));
    }
    auto& w = W();
    std::vector<std::uint64_t> ids;
    for (const auto& s : w.components)
        if (s.c) ids.push_back(s.id);
    for (std::uint64_t id : ids)
        if (Component* c = FindComponentById(id)) w.CallQuit(*c);
    if (int sig = Application::quitSignal())
        Log::Info("signal " + std::to_string(sig) + " received, frame loop stopped");
    else
        Log::Info("frame loop stopped");
    return Application::exitCode();
}
