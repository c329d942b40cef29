#pragma once
// A fixed set of threads for the data-parallel phases of a frame: each job is cut into pieces
// that do not depend on the pool's size, every piece writes only what its own indexes own, and
// the caller merges the pieces' results in index order afterwards. The output is then the same
// byte for byte with one thread or with many.
//
// What a piece may touch: data that no game code reads or writes while the job runs (shapes and
// pair lists of the physics, serialized bytes, observer sets being computed). What it never
// touches: components' state, timers, routines, the random source, the log, the scene.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

class JobPool {
public:
    // threads counts the caller: 1 runs every job on the calling thread and starts none.
    explicit JobPool(std::size_t threads);
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    std::size_t threads() const { return threads_; }

    // Runs body(first, last) over [0, count) in pieces of grain indexes (the last may be
    // shorter) and returns when every piece is done. The calling thread takes pieces too. A job
    // started from inside a piece runs on that thread. A piece that throws does not stop the
    // others; the exception of the first such piece in index order is rethrown here.
    template <class Body> void For(std::size_t count, std::size_t grain, Body&& body) {
        if (count == 0) return;
        if (grain == 0) grain = 1;
        using B = std::remove_reference_t<Body>;
        Run(count, grain, [](void* ctx, std::size_t first, std::size_t last) { (*static_cast<B*>(ctx))(first, last); },
            const_cast<void*>(static_cast<const void*>(&body)));
    }

    // The process's pool, made on first use with SetSharedThreads' number (default: the cores
    // less one, the transport's I/O thread). Only the frame thread uses it.
    static JobPool& Shared();
    // Takes effect now: the shared pool is made again with this many threads (0 or less: the
    // default). Called at start-up, from settings, and by tests; never while a job runs.
    static void SetSharedThreads(int threads);
    static std::size_t DefaultThreads();
    // The cores the process may run on.
    static std::size_t UsableCores();

private:
    using PieceFn = void (*)(void*, std::size_t, std::size_t);
    void Run(std::size_t count, std::size_t grain, PieceFn fn, void* ctx);
    void Work();
    // Takes and runs pieces until none is left.
    void TakePieces();

    // Started by the first job of more than one piece: a process whose jobs stay small has none.
    void Start();
    std::size_t threads_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    bool stop_ = false;
    bool open_ = false;             // a job is running and workers may join it
    std::size_t generation_ = 0;    // counts jobs, so that a worker joins each at most once
    std::size_t active_ = 0;        // workers inside the open job
    // The open job.
    PieceFn fn_ = nullptr;
    void* ctx_ = nullptr;
    std::size_t count_ = 0, grain_ = 1, pieces_ = 0;
    std::atomic<std::size_t> next_{0}, done_{0};
    std::mutex errorMutex_;
    std::exception_ptr error_;
    std::size_t errorPiece_ = 0;
};
