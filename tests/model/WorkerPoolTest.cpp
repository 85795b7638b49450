#include "model/tracks/WorkerPool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

// A drawing or a read started under taskset must not run a thread for every
// core of the machine on the one core it was given.
TEST(WorkerPool, RunsNoMoreThreadsThanTheProcessorsItMayUse)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(WorkerPool::threads(), 1u);

    std::vector<std::atomic<int>> done(100);
    WorkerPool::forEach(done.size(), [&](std::size_t k) { ++done[k]; });
    for (const auto& d : done)
        EXPECT_EQ(d.load(), 1);
    sched_setaffinity(0, sizeof all, &all);
}

// A reader takes one window's blocks while the cores judge the next: the
// jobs must all have run once finish() returns, and a job's failure must
// reach the caller there, whether the batch ran on the pool or in the
// caller's thread.
TEST(WorkerPool, ABatchRunsEveryJobOnceBesideTheCallersWorkAndThrowsItsFailureInFinish)
{
    for (const std::size_t threads : {1u, 4u}) {
        WorkerPool::setThreads(threads);
        std::vector<std::atomic<int>> done(1000);
        WorkerPool::Batch batch(done.size(), [&](std::size_t k) { ++done[k]; });
        int own = 0;
        for (int k = 0; k < 1000; ++k)
            own += k;
        batch.finish();
        EXPECT_EQ(own, 499500);
        for (const auto& d : done)
            EXPECT_EQ(d.load(), 1) << threads;

        std::vector<int> order;
        WorkerPool::Batch failing(100, [&](std::size_t k) {
            if (k == 37)
                throw std::runtime_error("job 37");
            if (threads == 1)
                order.push_back(int(k));
        });
        EXPECT_THROW(failing.finish(), std::runtime_error) << threads;
        if (threads == 1) {
            ASSERT_EQ(order.size(), 37u);
            for (std::size_t k = 0; k < order.size(); ++k)
                EXPECT_EQ(order[k], int(k));
        }
        // The pool takes the next batch after a failed one.
        std::atomic<int> after{0};
        WorkerPool::forEach(50, [&](std::size_t) { ++after; });
        EXPECT_EQ(after.load(), 50) << threads;
    }
    WorkerPool::setThreads(0);
}

} // namespace
