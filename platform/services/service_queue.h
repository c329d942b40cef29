#pragma once
#include <functional>
#include <memory>
#include <vector>

// Completions of the outside services run later on the main thread, never inside the
// call that started them: they are queued here and run in the next frame's EarlyUpdate.
class ServiceQueue {
public:
    static void Post(std::function<void()> fn);
    // Runs what is queued now; what those calls queue waits for the next run.
    static void RunPending();
    static std::size_t Pending();
    static void ResetForTests();
};
