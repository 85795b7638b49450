#include "model/tracks/WorkerPool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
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
            // The failure stops none of the jobs after it, as on the pool.
            ASSERT_EQ(order.size(), 99u);
            for (std::size_t k = 0; k < order.size(); ++k)
                EXPECT_EQ(order[k], int(k < 37 ? k : k + 1));
        }
        // The pool takes the next batch after a failed one.
        std::atomic<int> after{0};
        WorkerPool::forEach(50, [&](std::size_t) { ++after; });
        EXPECT_EQ(after.load(), 50) << threads;
    }
    WorkerPool::setThreads(0);
}

// A job that throws stops none of the others, whichever way its batch runs:
// on the pool, in the caller's thread alone, or in the thread of a job of a
// batch on the pool; the first failure reaches the caller once every job has
// run, and in the caller's thread it is that of the first job that failed.
TEST(WorkerPool, AJobThatThrowsStopsNoneOfTheOthersOnEveryPath)
{
    struct Case {
        const char* what;
        std::size_t threads;
        bool batch;   // a Batch, else a forEach
        bool inAJob;  // started inside a job of a batch on the pool
        bool inOrder; // the path that runs every job in one thread, in order
    };
    const Case cases[] = {
        {"forEach on the pool", 4, false, false, false},  {"a Batch on the pool", 4, true, false, false},
        {"forEach on one thread", 1, false, false, true}, {"a Batch on one thread", 1, true, false, true},
        {"forEach inside a job", 4, false, true, true},   {"a Batch inside a job", 4, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerPool::setThreads(c.threads);
        std::vector<std::atomic<int>> ran(100);
        std::mutex orderLock;
        std::vector<std::size_t> order;
        std::set<std::thread::id> threads;
        const auto job = [&](std::size_t k) {
            ++ran[k];
            {
                std::lock_guard<std::mutex> lock(orderLock);
                order.push_back(k);
                threads.insert(std::this_thread::get_id());
            }
            if (k == 37 || k == 60)
                throw std::runtime_error("job " + std::to_string(k));
        };
        std::string thrown;
        const auto runBatch = [&] {
            try {
                if (c.batch) {
                    WorkerPool::Batch batch(ran.size(), job);
                    batch.finish();
                } else {
                    WorkerPool::forEach(ran.size(), job);
                }
            } catch (const std::runtime_error& e) {
                thrown = e.what();
            }
        };
        if (c.inAJob) {
            // The outer run stays offered while its other job waits for the
            // inner batch, on whichever thread either of them runs.
            std::mutex innerLock;
            std::condition_variable innerDone;
            bool started = false, done = false;
            WorkerPool::forEach(2, [&](std::size_t) {
                std::unique_lock<std::mutex> lock(innerLock);
                if (!started) {
                    started = true;
                    lock.unlock();
                    runBatch();
                    lock.lock();
                    done = true;
                    innerDone.notify_all();
                    return;
                }
                innerDone.wait(lock, [&] { return done; });
            });
        } else {
            runBatch();
        }
        EXPECT_EQ(std::count_if(ran.begin(), ran.end(), [](const std::atomic<int>& r) { return r.load() == 1; }),
                  std::ptrdiff_t(ran.size()))
            << "jobs that ran once";
        if (c.inOrder) {
            EXPECT_EQ(thrown, "job 37");
            EXPECT_EQ(threads.size(), 1u);
            // Every job once, in order.
            EXPECT_EQ(order.size(), ran.size());
            EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        } else {
            EXPECT_TRUE(thrown == "job 37" || thrown == "job 60") << thrown;
        }
    }
    WorkerPool::setThreads(0);
}

// Ends the whole test program when no round ends within the bound: a pool
// that hangs fails the test instead of stalling the suite until ctest's own
// time-out.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds bound)
        : thread_([this, bound] {
              std::unique_lock<std::mutex> lock(mutex_);
              while (!stopping_) {
                  if (!woken_.wait_for(lock, bound, [&] { return stopping_ || beat_; })) {
                      std::fprintf(stderr, "WorkerPool: no batch ended for %lld s after round %zu: the pool hangs\n",
                                   static_cast<long long>(bound.count()), round_);
                      std::fflush(stderr);
                      std::_Exit(3);
                  }
                  beat_ = false;
              }
          })
    {
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        woken_.notify_one();
        thread_.join();
    }

    void roundEnded(std::size_t round)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            beat_ = true;
            round_ = round;
        }
        woken_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool beat_ = false, stopping_ = false;
    std::size_t round_ = 0;
    std::thread thread_;
};

// The reader's look-ahead and the drawing's rounds hand the pool one batch
// right after another, of every size, some as a forEach, some as a Batch
// beside the caller's own work, and a job may start a batch of its own. A
// worker woken for one batch that arrives after it ended must not take part
// in the next: every job of every batch runs exactly once, and the pool
// never hangs.
TEST(WorkerPool, BackToBackBatchesOfChangingSizesRunEveryJobExactlyOnce)
{
    // Five threads on two processors: workers are often late to a batch, and
    // a late worker is what the pool must cope with.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    WorkerPool::setThreads(5);
    Watchdog watchdog(std::chrono::seconds(20));
    std::mt19937 random(43);
    // The race this holds off showed about once in 600,000 rounds on two
    // processors; under ThreadSanitizer, which tells a race without waiting
    // for it to strike and runs the rounds far slower, fewer are enough.
#if defined(__SANITIZE_THREAD__)
    constexpr std::size_t Rounds = 20000;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    constexpr std::size_t Rounds = 20000;
#else
    constexpr std::size_t Rounds = 1000000;
#endif
#else
    constexpr std::size_t Rounds = 1000000;
#endif
    // Each job marks its slot with its round, so that no slot needs clearing
    // between the rounds, which follow one another with no pause, as the
    // reader's windows do.
    std::vector<std::atomic<std::size_t>> lastRound(500), innerLastRound(40);
    for (auto& r : lastRound)
        r.store(Rounds);
    for (auto& r : innerLastRound)
        r.store(Rounds);
    std::atomic<std::size_t> ran{0}, innerRan{0}, twice{0};
    for (std::size_t round = 0; round < Rounds; ++round) {
        // Small batches most of the time, as the drawing's rounds over short
        // tracks and the reader's windows near a file's end give.
        const std::size_t count = 1 + (random() % 4 == 0 ? random() % 500 : random() % 40);
        const int way = int(random() % 3);
        const bool nested = random() % 8 == 0;
        // Most jobs take next to no time, so that the caller often does a
        // whole batch before a worker wakes; a few take longer.
        const std::size_t spin = random() % 8 == 0 ? random() % 64 : 0;
        const std::size_t innerCount = 1 + round % innerLastRound.size();
        auto job = [&, round, count, spin, nested, innerCount](std::size_t k) {
            if (k >= count || lastRound[k].exchange(round) == round)
                twice.fetch_add(1);
            ran.fetch_add(1);
            volatile std::size_t sink = 0;
            for (std::size_t s = 0; s < spin * (k % 3); ++s)
                sink = sink + s;
            if (nested && k == count / 2) {
                auto innerJob = [&, round](std::size_t i) {
                    if (innerLastRound[i].exchange(round) == round)
                        twice.fetch_add(1);
                    innerRan.fetch_add(1);
                };
                if (round % 2 == 0) {
                    WorkerPool::forEach(innerCount, innerJob);
                } else {
                    WorkerPool::Batch inner(innerCount, innerJob);
                    inner.finish();
                }
            }
        };
        if (way == 0) {
            WorkerPool::forEach(count, job);
        } else {
            WorkerPool::Batch batch(count, job);
            if (way == 2) {
                volatile std::size_t own = 0;
                for (std::size_t s = 0; s < spin * 16; ++s)
                    own = own + s;
            }
            batch.finish();
        }
        ASSERT_EQ(twice.load(), 0u) << "a job ran twice in round " << round << " of " << count << " jobs";
        ASSERT_EQ(ran.exchange(0), count) << "round " << round;
        if (nested) {
            ASSERT_EQ(innerRan.exchange(0), innerCount) << "the batch started inside a job of round " << round;
        }
        watchdog.roundEnded(round);
    }
    WorkerPool::setThreads(0);
    sched_setaffinity(0, sizeof all, &all);
}

// Once a batch has ended the pool offers the next one to its threads again,
// however the one before ended: a drawing's later rounds and a reader's later
// windows must not fall back to the caller's thread alone. Each job of the
// batches that follow waits until as many threads as the batch may have are
// inside it, so that the batch spreads over all of them whatever the
// machine's load, and counts the threads it ran on; a pool that no longer
// spreads runs them one after the other in the caller's thread, whose first
// job gives up waiting at the deadline.
TEST(WorkerPool, ALaterBatchStillSpreadsOverTheThreadsAfterABatchEnds)
{
    constexpr std::size_t Threads = 4;
    WorkerPool::setThreads(Threads);
    Watchdog watchdog(std::chrono::seconds(60));
    std::size_t round = 0;
    const auto threadsOfASpreadingBatch = [&](bool asBatch) {
        std::mutex lock;
        std::condition_variable entered;
        std::set<std::thread::id> threads;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        const auto job = [&](std::size_t) {
            std::unique_lock<std::mutex> held(lock);
            threads.insert(std::this_thread::get_id());
            entered.notify_all();
            entered.wait_until(held, deadline, [&] { return threads.size() >= Threads; });
        };
        if (asBatch) {
            WorkerPool::Batch batch(Threads, job);
            batch.finish();
        } else {
            WorkerPool::forEach(Threads, job);
        }
        watchdog.roundEnded(++round);
        return threads.size();
    };

    struct Case {
        const char* what;
        std::function<void()> batchThatEnds;
    };
    std::atomic<std::size_t> ran{0};
    const auto quick = [&](std::size_t) { ran.fetch_add(1); };
    const Case cases[] = {
        {"a forEach of quick jobs", [&] { WorkerPool::forEach(200, quick); }},
        {"a Batch beside the caller's work",
         [&] {
             WorkerPool::Batch batch(200, quick);
             batch.finish();
         }},
        {"a batch whose job threw",
         [&] {
             EXPECT_THROW(WorkerPool::forEach(200,
                                              [&](std::size_t k) {
                                                  quick(k);
                                                  if (k == 3)
                                                      throw std::runtime_error("job 3");
                                              }),
                          std::runtime_error);
         }},
        {"a batch with a batch started inside a job",
         [&] {
             WorkerPool::forEach(20, [&](std::size_t k) {
                 quick(k);
                 if (k == 0)
                     WorkerPool::forEach(10, quick);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.batchThatEnds();
        watchdog.roundEnded(++round);
        for (const bool asBatch : {false, true})
            ASSERT_EQ(threadsOfASpreadingBatch(asBatch), Threads)
                << (asBatch ? "a Batch" : "a forEach") << " after the batch ended ran on fewer threads";
    }
    EXPECT_EQ(ran.load(), 200u + 200u + 200u + 20u + 10u);
    WorkerPool::setThreads(0);
}

} // namespace
