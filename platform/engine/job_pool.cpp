#include "platform/engine/job_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <memory>

namespace {
// Set on the pool's threads and on a caller while its job runs: a job started there runs inline.
thread_local bool tInsideJob = false;

std::unique_ptr<JobPool>& SharedSlot() {
    static std::unique_ptr<JobPool> pool;
    return pool;
}
int gSharedThreads = 0;
}  // namespace

JobPool::JobPool(std::size_t threads) : threads_(std::max<std::size_t>(threads, 1)) {}

void JobPool::Start() {
    workers_.reserve(threads_ - 1);
    for (std::size_t i = 1; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
}

JobPool::~JobPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

std::size_t JobPool::UsableCores() {
    // The cores this process may run on (a pinned or confined server has fewer than the host).
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

std::size_t JobPool::DefaultThreads() {
    const std::size_t cores = UsableCores();
    return cores > 1 ? cores - 1 : 1;
}

JobPool& JobPool::Shared() {
    std::unique_ptr<JobPool>& pool = SharedSlot();
    if (!pool) pool = std::make_unique<JobPool>(gSharedThreads > 0 ? static_cast<std::size_t>(gSharedThreads) : DefaultThreads());
    return *pool;
}

void JobPool::SetSharedThreads(int threads) {
    gSharedThreads = threads;
    SharedSlot().reset();
}

void JobPool::Run(std::size_t count, std::size_t grain, PieceFn fn, void* ctx) {
    const std::size_t pieces = (count + grain - 1) / grain;
    if (threads_ == 1 || pieces == 1 || tInsideJob) {
        // Same pieces, same order of errors, one thread.
        std::exception_ptr first;
        for (std::size_t p = 0; p < pieces; ++p) {
            try {
                fn(ctx, p * grain, std::min(count, (p + 1) * grain));
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
        return;
    }
    if (workers_.empty()) Start();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn_ = fn;
        ctx_ = ctx;
        count_ = count;
        grain_ = grain;
        pieces_ = pieces;
        next_.store(0, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        error_ = nullptr;
        open_ = true;
        ++generation_;
    }
    wake_.notify_all();
    tInsideJob = true;
    TakePieces();
    tInsideJob = false;
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return done_.load(std::memory_order_acquire) == pieces_ && active_ == 0; });
        // Closed under the lock: no worker joins this job any more, so the next may reuse its fields.
        open_ = false;
        error = std::move(error_);
        error_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

void JobPool::TakePieces() {
    for (;;) {
        const std::size_t p = next_.fetch_add(1, std::memory_order_relaxed);
        if (p >= pieces_) return;
        try {
            fn_(ctx_, p * grain_, std::min(count_, (p + 1) * grain_));
        } catch (...) {
            std::lock_guard<std::mutex> lock(errorMutex_);
            if (!error_ || p < errorPiece_) {
                error_ = std::current_exception();
                errorPiece_ = p;
            }
        }
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces_) {
            // Under the lock, so that the caller cannot miss it between its check and its wait.
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.notify_one();
        }
    }
}

void JobPool::Work() {
    pthread_setname_np(pthread_self(), "jobs");
    tInsideJob = true;
    std::size_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (open_ && generation_ != seen); });
        if (stop_) return;
        seen = generation_;
        ++active_;
        lock.unlock();
        TakePieces();
        lock.lock();
        if (--active_ == 0) finished_.notify_one();
    }
}
