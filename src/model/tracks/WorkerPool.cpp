#include "model/tracks/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sched.h>
#include <thread>
#include <utility>
#include <vector>

namespace WorkerPool {

namespace {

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

    void forEach(std::size_t count, const std::function<void(std::size_t)>& job)
    {
        const std::size_t helpers = std::min(threads(), count) - (count > 0 ? 1 : 0);
        if (helpers == 0) {
            for (std::size_t k = 0; k < count; ++k)
                job(k);
            return;
        }
        // One batch at a time: a job that starts a batch of its own runs it in
        // its own thread.
        if (!runMutex_.try_lock()) {
            for (std::size_t k = 0; k < count; ++k)
                job(k);
            return;
        }
        hand(count, job, helpers);
        join();
    }

    // Hands the batch to the workers alone; false when its jobs are to run
    // in the caller's thread. The batch holds the pool until join().
    bool start(std::size_t count, const std::function<void(std::size_t)>& job)
    {
        const std::size_t helpers = std::min(threads() - 1, count);
        if (helpers == 0 || !runMutex_.try_lock())
            return false;
        hand(count, job, helpers);
        return true;
    }

    // Takes part in the batch handed over and returns once every job has run.
    void join()
    {
        work();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return left_ == 0 && busy_ == 0; });
        job_ = nullptr;
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        lock.unlock();
        runMutex_.unlock();
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    void startWorkers(std::size_t n)
    {
        while (workers_.size() < n)
            workers_.emplace_back([this] { serve(); });
    }

    void hand(std::size_t count, const std::function<void(std::size_t)>& job, std::size_t helpers)
    {
        startWorkers(helpers);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            count_ = count;
            next_.store(0);
            left_ = count;
            failure_ = nullptr;
            helping_ = helpers;
            ++batch_;
        }
        wake_.notify_all();
    }

    // Takes numbers until none is left.
    void work()
    {
        for (;;) {
            const std::size_t k = next_.fetch_add(1);
            if (k >= count_)
                return;
            try {
                (*job_)(k);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!failure_)
                    failure_ = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (--left_ == 0)
                done_.notify_all();
        }
    }

    void serve()
    {
        std::size_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || (batch_ != seen && helping_ > 0); });
                if (stopping_)
                    return;
                seen = batch_;
                --helping_;
                ++busy_;
            }
            work();
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0)
                done_.notify_all();
        }
    }

    std::mutex runMutex_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> workers_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t left_ = 0;
    std::size_t helping_ = 0; // workers still to join the batch
    std::size_t busy_ = 0;    // workers inside it
    std::size_t batch_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::atomic<std::size_t> wanted_{0};
};

Pool& pool()
{
    static Pool p;
    return p;
}

} // namespace

void forEach(std::size_t count, const std::function<void(std::size_t)>& job)
{
    pool().forEach(count, job);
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
    : job_(std::move(job)), count_(count), started_(pool().start(count_, job_))
{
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
    if (started_) {
        pool().join();
        return;
    }
    for (std::size_t k = 0; k < count_; ++k)
        job_(k);
}

} // namespace WorkerPool
