#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>

// Waiting routines: C++20 coroutines that a component starts with StartRoutine and
// that die with it (also when its object is deactivated).
//
//   Routine Component::Blink() {
//       co_await WaitSeconds(4);       // resumes in the first later frame with time >= start + 4
//       co_await NextFrame();          // resumes in the next frame
//       co_await WaitUntil([this] { return ready; });  // checked once per frame
//       co_await OtherRoutine();       // runs it to its end, then goes on
//   }
//
// A routine runs at once up to its first wait; afterwards it resumes in the
// "routines and timers" phase of the frame (after Update), never in the frame in
// which it started waiting. A fault thrown inside is logged and ends that routine.
// Write routines as member functions or free functions with by-value parameters;
// a capturing lambda must outlive the routine, which it usually does not.
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct Wait {
        enum class Kind { None, Seconds, Frame, Until } kind = Kind::None;
        double until = 0.0;   // game time, for Seconds
        int frame = 0;        // the frame in which the wait began
        std::function<bool()> predicate;
    };

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        Wait wait;
        Handle child;   // nested routine being awaited; owned here
        Handle parent;  // set while this one runs nested
        ~promise_type();
        Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept;
    };

    struct NestedAwaiter {
        Handle child;
        Handle parent = {};
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle awaiting) noexcept;
        void await_resume() noexcept;
        ~NestedAwaiter();
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : h_(other.h_) { other.h_ = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    NestedAwaiter operator co_await() && noexcept;
    Handle Release() noexcept {
        Handle h = h_;
        h_ = {};
        return h;
    }
    bool valid() const { return static_cast<bool>(h_); }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

using RoutineId = std::uint64_t;

struct WaitSeconds {
    explicit WaitSeconds(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Goes on at once when the condition already holds, else checks it once per frame.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

// Internal: the scheduler uses these.
namespace routine_detail {
// The innermost routine of a chain (the one that actually waits).
Routine::Handle Innermost(Routine::Handle root);
// Whether the wait of h is over in the current frame.
bool WaitOver(Routine::Handle h);
}  // namespace routine_detail
