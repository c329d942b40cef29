/*
 * Runs the same jobs on pools of different sizes, with one thread as the reference, and expects
 * the same pieces, merged output and rethrown exception from all of them. The job bodies write to
 * slots that their own indexes own, or go through atomics and a mutex, since pieces may run at the
 * same time. The last test resizes the process-wide pool and puts it back to the default.
 */
#include "platform/engine/job_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(JobPoolTest, EveryIndexRunsOnceInPiecesThatDoNotDependOnThePoolSize) {
    struct Case {
        std::size_t count, grain;
    };
    // Case{65, 64} is cut into [0, 64) and [64, 65), Case{7, 3} ends with the short piece [6, 7),
    // and Case{5, 0} has its grain raised to 1 by For, giving five pieces.
    for (const Case c : {Case{1, 1}, Case{7, 3}, Case{64, 64}, Case{65, 64}, Case{1000, 7}, Case{5, 0}}) {
        std::set<std::pair<std::size_t, std::size_t>> expected;
        // One thread must come first, because its pieces become the expected set for the larger
        // pools. Nine threads outnumber the pieces of every case but Case{1000, 7}, which has 143.
        for (std::size_t threads : {1u, 2u, 4u, 9u}) {
            JobPool pool(threads);
            EXPECT_EQ(pool.threads(), threads);
            std::mutex m;
            std::set<std::pair<std::size_t, std::size_t>> pieces;
            std::vector<std::atomic<int>> runs(c.count);
            pool.For(c.count, c.grain, [&](std::size_t first, std::size_t last) {
                for (std::size_t i = first; i < last; ++i) runs[i].fetch_add(1);
                // The set is shared between pieces, so the insert needs the lock; the counters are
                // atomic and do without it.
                std::lock_guard<std::mutex> lock(m);
                pieces.insert({first, last});
            });
            for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
            if (threads == 1) expected = pieces;
            EXPECT_EQ(pieces, expected) << c.count << "/" << c.grain << " on " << threads;
        }
    }
    JobPool pool(3);
    bool ran = false;
    // For returns at a count of 0 before it calls Run, so the body does not see even an empty
    // range.
    pool.For(0, 4, [&](std::size_t, std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
}

// Each index writes only its own slot; merged in index order the result is the same byte for
// byte whatever the number of threads, over many jobs in a row (as frames run them).
TEST(JobPoolTest, ResultsMergedInIndexOrderAreTheSameForAnyPoolSize) {
    // The hash depends on the order of the values, since each is xored in before a multiply. A
    // slot with stale contents or merged out of place would change it.
    auto run = [](std::size_t threads) {
        JobPool pool(threads);
        std::vector<std::vector<uint32_t>> out(300);
        std::uint64_t hash = 1469598103934665603ULL;
        for (int frame = 0; frame < 200; ++frame) {
            pool.For(out.size(), 16, [&](std::size_t first, std::size_t last) {
                for (std::size_t i = first; i < last; ++i) {
                    out[i].clear();
                    // Lengths vary from 0 to 8 and shift with the frame: slot 1 gets 31 % 9 = 4
                    // values in frame 0 (1000 to 1003) and five in frame 1 (1001 to 1005).
                    for (uint32_t k = 0; k < (i * 31 + frame) % 9; ++k) out[i].push_back(static_cast<uint32_t>(i * 1000 + k + frame));
                }
            });
            for (const auto& v : out)
                for (uint32_t x : v) hash = (hash ^ x) * 1099511628211ULL;
        }
        return hash;
    };
    const std::uint64_t one = run(1);
    EXPECT_EQ(run(2), one);
    EXPECT_EQ(run(4), one);
    EXPECT_EQ(run(8), one);
}

TEST(JobPoolTest, TheFirstFailingPieceInIndexOrderIsRethrownAfterAllPiecesRan) {
    for (std::size_t threads : {1u, 4u}) {
        JobPool pool(threads);
        std::atomic<std::size_t> ran{0};
        try {
            pool.For(100, 1, [&](std::size_t first, std::size_t) {
                ran.fetch_add(1);
                // With a grain of 1, first is also the piece number. On four threads piece 40 or
                // 90 may throw earlier in time than 13, yet 13 must be the one reported.
                if (first == 90 || first == 13 || first == 40) throw std::runtime_error("piece " + std::to_string(first));
            });
            ADD_FAILURE() << "no exception on " << threads;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "piece 13");
        }
        // The counter goes up before the throw, so the three failing pieces are among the 100.
        EXPECT_EQ(ran.load(), 100u);
        // The pool works on after a failed job.
        std::atomic<std::size_t> sum{0};
        pool.For(10, 1, [&](std::size_t first, std::size_t) { sum.fetch_add(first); });
        EXPECT_EQ(sum.load(), 45u);
    }
}

TEST(JobPoolTest, AJobStartedInsideAPieceRunsOnThatThread) {
    JobPool pool(4);
    std::vector<std::size_t> inner(8 * 8, 0);
    pool.For(8, 1, [&](std::size_t outer, std::size_t) {
        const auto self = std::this_thread::get_id();
        pool.For(8, 3, [&](std::size_t first, std::size_t last) {
            EXPECT_EQ(std::this_thread::get_id(), self);
            // Outer piece 2 fills slots 16 to 23 with 17 to 24. A slot left at 0 or filled by the
            // wrong piece breaks the comparison with 1 to 64.
            for (std::size_t i = first; i < last; ++i) inner[outer * 8 + i] = outer * 8 + i + 1;
        });
    });
    std::vector<std::size_t> expected(inner.size());
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(inner, expected);
}

TEST(JobPoolTest, TheSharedPoolTakesItsSizeFromTheSetting) {
    JobPool::SetSharedThreads(3);
    EXPECT_EQ(JobPool::Shared().threads(), 3u);
    JobPool::SetSharedThreads(0);
    EXPECT_EQ(JobPool::Shared().threads(), JobPool::DefaultThreads());
    // The max keeps the default at one thread on a single core; eight cores give seven.
    EXPECT_EQ(JobPool::DefaultThreads(), std::max<std::size_t>(JobPool::UsableCores(), 2) - 1);
    JobPool::SetSharedThreads(1);
    EXPECT_EQ(JobPool::Shared().threads(), 1u);
    // The shared pool outlives this test, so the size must not stay at 1 for whatever runs next.
    JobPool::SetSharedThreads(0);
}

}  // namespace
