/*
 * Collects completions in one process-wide list and runs them from an EarlyUpdate hook. Post
 * registers that hook when none is alive, so the queue needs no set-up call and recovers after the
 * engine drops its hooks.
 */
#include "platform/services/service_queue.h"

#include <exception>
#include <string>

#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"

namespace {

struct QueueState {
    std::vector<std::function<void()>> pending;
    std::weak_ptr<int> hookAlive;  // expires when the engine drops our hook
};

QueueState& Q() {
    static QueueState q;
    return q;
}

void EnsureHook() {
    if (!Q().hookAlive.expired()) return;
    auto alive = std::make_shared<int>(0);
    Q().hookAlive = alive;
    // The hook's closure holds the one lasting reference to the marker; once the closure is
    // destroyed, hookAlive expires.
    FrameLoop::AddHook(FramePhase::EarlyUpdate, [alive] { ServiceQueue::RunPending(); });
}

}  // namespace

void ServiceQueue::Post(std::function<void()> fn) {
    Q().pending.push_back(std::move(fn));
    EnsureHook();
}

void ServiceQueue::RunPending() {
    std::vector<std::function<void()>> now;
    now.swap(Q().pending);
    for (auto& fn : now) {
        // Caught per completion, so one that throws does not stop those behind it.
        try {
            if (fn) fn();
        } catch (const std::exception& e) {
            Log::Error(std::string("service completion failed: ") + e.what());
        }
    }
}

std::size_t ServiceQueue::Pending() { return Q().pending.size(); }

void ServiceQueue::ResetForTests() { Q().pending.clear(); }
