/*
 * Links routines into parent and child chains and records what each one waits for. Awaiting a
 * nested routine passes control and ownership into the chain, and its end passes control back to
 * the parent. The wait types merely fill the promise's Wait record; Innermost and WaitOver then
 * read it to tell which routine is waiting and whether it may go on.
 */
#include "platform/engine/routine.h"

#include <exception>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/time.h"

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    if (Handle parent = h.promise().parent) return parent;  // the awaiting routine goes on at once
    // Without a parent, control returns to whoever resumed the routine. The frame stays suspended
    // at its end until its owner destroys it.
    return std::noop_coroutine();
}

// Destroying a frame destroys its child, whose promise does the same, so freeing the outermost
// routine frees the whole chain.
Routine::promise_type::~promise_type() {
    if (child) child.destroy();
}

// Runs inside the active handler, so the bare throw recovers the exception's type. Afterwards the
// routine reaches its normal final suspend, so a parent goes on as if the nested routine had
// simply ended.
void Routine::promise_type::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("routine ended by a fault: ") + e.what());
    } catch (...) {
        Log::Error("routine ended by a fault");
    }
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle awaiting) noexcept {
    parent = awaiting;
    parent.promise().child = child;
    child.promise().parent = parent;
    // Copied before child is cleared, since the returned handle is what gets resumed.
    Handle start = child;
    child = {};  // the parent's promise owns it now
    return start;
}

void Routine::NestedAwaiter::await_resume() noexcept {
    // The nested routine has ended; free it now so the next one can take its place.
    if (parent && parent.promise().child) {
        parent.promise().child.destroy();
        // Cleared so that the promise's destructor does not destroy the frame a second time.
        parent.promise().child = {};
    }
}

// Still holds a child when await_suspend never ran, as with a routine that was already done.
Routine::NestedAwaiter::~NestedAwaiter() {
    if (child) child.destroy();
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (h_) h_.destroy();
        h_ = other.h_;
        other.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

// Release empties the Routine, so its destructor leaves the frame to the awaiter.
Routine::NestedAwaiter Routine::operator co_await() && noexcept { return NestedAwaiter{Release()}; }

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& w = h.promise().wait;
    w.kind = Routine::Wait::Kind::Seconds;
    w.until = Time::timeAsDouble() + static_cast<double>(seconds);
    // Recording the frame makes even a wait of zero or negative seconds last until a later frame.
    w.frame = Time::frameCount();
    w.predicate = nullptr;
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& w = h.promise().wait;
    w.kind = Routine::Wait::Kind::Frame;
    w.frame = Time::frameCount();
    w.predicate = nullptr;
}

void WaitUntil::await_suspend(Routine::Handle h) noexcept {
    auto& w = h.promise().wait;
    w.kind = Routine::Wait::Kind::Until;
    w.frame = Time::frameCount();
    // The awaiter has already called the predicate once in await_ready and no longer needs it, so
    // it can be moved out.
    w.predicate = std::move(predicate);
}

namespace routine_detail {

// The root must not be null. A finished child that is not yet freed is passed over, which leaves
// its parent as the innermost.
Routine::Handle Innermost(Routine::Handle root) {
    Routine::Handle h = root;
    while (h.promise().child && !h.promise().child.done()) h = h.promise().child;
    return h;
}

bool WaitOver(Routine::Handle h) {
    const auto& w = h.promise().wait;
    switch (w.kind) {
        case Routine::Wait::Kind::None:
            return true;
        case Routine::Wait::Kind::Frame:
            return Time::frameCount() > w.frame;
        case Routine::Wait::Kind::Seconds:
            return Time::frameCount() > w.frame && Time::timeAsDouble() >= w.until;
        case Routine::Wait::Kind::Until:
            // The frame is compared first, so the predicate is not called again in the frame in
            // which the wait began.
            return Time::frameCount() > w.frame && (!w.predicate || w.predicate());
    }
    return true;
}

}  // namespace routine_detail
