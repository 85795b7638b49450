#include "model/tracks/WorkerPool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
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

} // namespace
