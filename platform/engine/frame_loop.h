#pragma once
#include <cstdint>
#include <functional>

// One frame, in this order:
//   1. EarlyUpdate hooks          (network receive, HTTP poll)
//   2. Start of new behaviours
//   3. per fixed step (0..n, by fixedDeltaTime; at most 1/3 s of steps per frame,
//      the rest is dropped): FixedUpdate of behaviours, then
//      FixedUpdate hooks          (physics step, trigger delivery)
//   4. Start of behaviours created since step 2
//   5. Update of every active behaviour in creation order, then Update hooks
//   6. timers that are due (by due time), then routines that are due (by start order)
//   7. LateUpdate of behaviours, then LateUpdate hooks
//   8. PostLateUpdate hooks       (network send)
//   9. frame end: due destroys, then a requested scene load, then FrameEnd hooks
// Hooks run by ascending order value, then registration order. A fault thrown by a
// hook or a callback is logged and the frame goes on.
enum class FramePhase { EarlyUpdate, FixedUpdate, Update, LateUpdate, PostLateUpdate, FrameEnd };

class FrameLoop {
public:
    using HookId = std::uint64_t;
    static HookId AddHook(FramePhase phase, std::function<void()> fn, int order = 0);
    static void RemoveHook(HookId id);

    // Runs one frame at the current reading of Time::clock().
    static void RunFrame();
    // Manual clock only (tests): advances it by seconds, then runs one frame.
    static void Step(double seconds);
    // Runs `frames` frames of `seconds` each on the manual clock.
    static void StepFrames(int frames, double seconds);

    // Frames until Application::Quit or SIGINT/SIGTERM (when signal handlers are
    // installed), paced to Application::targetFrameRate(); then OnApplicationQuit of every
    // awoken component; returns the exit code.
    static int Run();
};
