#pragma once

// The machine's cores for work that splits into independent parts: the
// drawing prepares the swath pieces of many tracks at once, each part on its
// own, and paints them afterwards in their order, so that the picture is the
// one a single core would paint.

#include <cstddef>
#include <functional>

namespace WorkerPool {

// Runs job(k) for every k from 0 to count - 1, spread over the pool's threads
// and the caller's, and returns once every one has run. The first exception
// a job throws is thrown here, after the others have finished.
void forEach(std::size_t count, const std::function<void(std::size_t)>& job);

// A batch the pool's threads start on while the caller goes on with work of
// its own: finish() has the caller join in and returns once every job has
// run, throwing the first exception a job threw; leaving the scope finishes
// it too. With one thread, or while another batch runs, every job runs in
// finish(), in order, in the caller's thread.
class Batch {
public:
    Batch(std::size_t count, std::function<void(std::size_t)> job);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch();
    void finish();

private:
    std::function<void(std::size_t)> job_;
    std::size_t count_;
    bool started_;
    bool finished_ = false;
};

// How many threads take part, the caller's included (at least 1).
std::size_t threads();

// Sets how many threads take part from now on; 1 runs every job in the
// caller's thread, in order. 0 goes back to one per core.
void setThreads(std::size_t n);

} // namespace WorkerPool
