#include "model/tracks/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sched.h>
#include <thread>
#include <utility>
#include <vector>

namespace WorkerPool {

// One batch as the pool runs it. It lives in forEach's frame or in its
// Batch, and the header's invariants keep every worker out of it before it
// goes.
struct Batch::Run {
    Run(const std::function<void(std::size_t)>& j, std::size_t c) : job(j), count(c) {}

    const std::function<void(std::size_t)>& job;
    const std::size_t count;
    std::atomic<std::size_t> next{0}; // the next job number to hand out
    std::size_t inside = 0;           // workers in the run; under the pool's lock
    std::exception_ptr failure;       // the first a job threw; under the pool's lock
};

namespace {

using Run = Batch::Run;

// The processors this process may run on: a process started under taskset or
// in a container limited to a few cores gains nothing from a thread per core
// of the machine, and loses to their switching.
std::size_t usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<std::size_t>(n);
    }
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

class Pool {
public:
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

    std::size_t threads() const
    {
        const std::size_t wanted = wanted_.load();
        if (wanted > 0)
            return wanted;
        static const std::size_t usable = usableProcessors();
        return usable;
    }

    void setThreads(std::size_t n) { wanted_.store(n); }

    // Offers the run to `helpers` workers; false, and nothing offered, while
    // another run is offered.
    bool offer(Run& run, std::size_t helpers)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (offered_ != nullptr)
                return false;
            while (workers_.size() < helpers)
                workers_.emplace_back([this] { serve(); });
            offered_ = &run;
            seats_ = helpers;
            ++offers_;
        }
        wake_.notify_all();
        return true;
    }

    // Takes part in the run offered, withdraws it and returns once no worker
    // is inside it, throwing the first failure of a job.
    void join(Run& run)
    {
        work(run);
        std::unique_lock<std::mutex> lock(mutex_);
        assert(offered_ == &run);
        offered_ = nullptr;
        seats_ = 0;
        done_.wait(lock, [&] { return run.inside == 0; });
        assert(run.next.load() >= run.count);
        std::exception_ptr failure = std::move(run.failure);
        lock.unlock();
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    // Takes numbers of the run until none is left.
    void work(Run& run)
    {
        for (;;) {
            const std::size_t k = run.next.fetch_add(1);
            if (k >= run.count)
                return;
            try {
                run.job(k);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!run.failure)
                    run.failure = std::current_exception();
            }
        }
    }

    void serve()
    {
        std::size_t seen = 0; // the last offer this worker took a seat of
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (offered_ != nullptr && seats_ > 0 && offers_ != seen); });
            if (stopping_)
                return;
            Run& run = *offered_;
            seen = offers_;
            --seats_;
            ++run.inside;
            lock.unlock();
            work(run);
            lock.lock();
            // Only a caller that withdrew its run waits for it to empty.
            if (--run.inside == 0 && offered_ != &run)
                done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    // Under mutex_: the workers, the run offered, its seats left, the number
    // of offers made (so that a worker takes one seat of an offer at most),
    // and the pool's end.
    std::vector<std::thread> workers_;
    Run* offered_ = nullptr;
    std::size_t seats_ = 0;
    std::size_t offers_ = 0;
    bool stopping_ = false;
    std::atomic<std::size_t> wanted_{0};
};

Pool& pool()
{
    static Pool p;
    return p;
}

std::size_t helpersFor(std::size_t count)
{
    return std::min(pool().threads() - 1, count > 0 ? count - 1 : 0);
}

// The batch in the caller's thread, as the pool would run it: a job that
// throws stops none of the others, and the first failure is thrown once the
// last job has run.
void runInOrder(std::size_t count, const std::function<void(std::size_t)>& job)
{
    std::exception_ptr failure;
    for (std::size_t k = 0; k < count; ++k) {
        try {
            job(k);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void forEach(std::size_t count, const std::function<void(std::size_t)>& job)
{
    Run run(job, count);
    const std::size_t helpers = helpersFor(count);
    if (helpers == 0 || !pool().offer(run, helpers)) {
        runInOrder(count, job);
        return;
    }
    pool().join(run);
}

std::size_t threads()
{
    return pool().threads();
}

void setThreads(std::size_t n)
{
    pool().setThreads(n);
}

Batch::Batch(std::size_t count, std::function<void(std::size_t)> job)
    : job_(std::move(job)), run_(std::make_unique<Run>(job_, count))
{
    // The caller goes on with its own work, so every job may go to a worker.
    const std::size_t helpers = std::min(pool().threads() - 1, count);
    offered_ = helpers > 0 && pool().offer(*run_, helpers);
}

Batch::~Batch()
{
    // The jobs may still read what the scope is about to free.
    if (!finished_) {
        try {
            finish();
        } catch (...) {
        }
    }
}

void Batch::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (offered_) {
        pool().join(*run_);
        return;
    }
    runInOrder(run_->count, job_);
}

} // namespace WorkerPool
