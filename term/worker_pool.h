#pragma once
// Threads kept from one call to the next, the only threads the plug-in
// starts: starting and joining fresh threads per call costs more than the
// whole of some calls worth spreading. The workers sleep between calls,
// after a short watch for the next step (worker_pool.cpp says why). They
// are made on the first call that wants them and joined when the plug-in's
// static objects are destroyed: when the host unloads the plug-in, before its
// code is unmapped, or when the process ends.
//
// One step of one call holds the workers at a time. A call that finds them
// held by another runs that step on its own calling thread alone, with the
// same bits: a host that calls from several threads at once already keeps
// that many cores busy, and threads started for such a call would each cost
// the start-up above and, once they allocate, a heap arena of their own.
//
// The workers never allocate from the heap: what a step's work writes is
// made on the calling thread before the workers wake. In glibc a thread's
// first allocation reserves an arena of 64 MiB of address space for the
// life of the thread, which hosts under an address-space cap cannot spare.
// Only an exception thrown by a worker, which ends the call, allocates.
#include <chrono>
#include <cstddef>
#include <functional>

// How often a caller waiting on its workers runs its whileWaiting check.
constexpr std::chrono::milliseconds kHostPollInterval{20};

class WorkerPool;

// Holds the pool for one step of a call, with up to `workers` workers,
// started now where the pool has fewer; `held` is how many. Null, holding
// nothing, when another call holds the pool or no worker could be started.
WorkerPool* holdWorkers(std::size_t workers, std::size_t& held);
void releaseWorkers(WorkerPool* pool);

// Runs share(0) on the calling thread and share(1) .. share(workers) on the
// held workers, and returns once every share that began has ended. A worker
// that wakes after share(0) has returned and the others have ended runs
// nothing: share must take over the work of shares that never run. While it
// waits on the workers, the calling thread runs *whileWaiting (if given)
// every kHostPollInterval.
void runOnWorkers(WorkerPool* pool, std::size_t workers,
                  const std::function<void(std::size_t)>& share,
                  const std::function<void()>* whileWaiting);
