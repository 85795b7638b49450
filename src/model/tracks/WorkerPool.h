#pragma once

// The machine's cores for work that splits into independent parts: the
// drawing prepares the swath pieces of many tracks at once, each part on its
// own, and paints them afterwards in their order, so that the picture is the
// one a single core would paint.
//
// How the pool keeps each job to one run, and each batch to its own threads
// (WorkerPool.cpp holds to these; its tests run under ThreadSanitizer):
// - A batch is a run of its own: its job, its count and its own counter of
//   job numbers, all set before it is offered and never changed after.
// - At most one run is offered at a time. A worker takes part in a run only
//   by taking a seat of that run, under the pool's lock, while it is offered,
//   and counts as inside it until it leaves, under the lock again; a worker
//   that wakes after the run was withdrawn never reaches it.
// - Job numbers come from the run's own counter, so each number below the
//   count is handed out once, to one thread.
// - The caller withdraws its run under the lock once its own share is done
//   (every number is then handed out), and returns only when no worker is
//   inside it: from then on nothing of the pool touches the run.
// - A batch asked for while a run is offered (a second caller, or a job that
//   starts a batch of its own) runs its jobs in its own thread, in order.

#include <cstddef>
#include <functional>
#include <memory>

namespace WorkerPool {

// Runs job(k) for every k from 0 to count - 1, spread over the pool's threads
// and the caller's, and returns once every one has run. A job that throws
// stops none of the others, on the pool or in the caller's thread alone: the
// first exception a job throws is thrown here, after the others have
// finished (in the caller's thread, in order, that of the lowest k).
void forEach(std::size_t count, const std::function<void(std::size_t)>& job);

// A batch the pool's threads start on while the caller goes on with work of
// its own: finish() has the caller join in and returns once every job has
// run, throwing the first exception a job threw, as forEach does; leaving the
// scope finishes it too. With one thread, or while another batch runs, every
// job runs in finish(), in order, in the caller's thread.
class Batch {
public:
    Batch(std::size_t count, std::function<void(std::size_t)> job);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch();
    void finish();

    struct Run;

private:
    std::function<void(std::size_t)> job_;
    std::unique_ptr<Run> run_;
    bool offered_; // to the pool; else finish() runs every job
    bool finished_ = false;
};

// How many threads take part, the caller's included (at least 1).
std::size_t threads();

// Sets how many threads take part from now on; 1 runs every job in the
// caller's thread, in order. 0 goes back to one per core.
void setThreads(std::size_t n);

} // namespace WorkerPool
