#pragma once
// Splits a call's independent units of output rows over threads. Pixels do
// not depend on one another, so the split changes no bit. The host's thread
// always takes a share; with OSMERIC_PARALLEL off it takes all of them.
#include <cstddef>
#include <functional>

// Chunks of work per thread, so that a slow thread holds up little.
constexpr std::size_t kChunksPerThread = 8;

// How many threads `units` of work worth `terms` additions get: at most
// maxThreads, none that would add less than termsPerThread, and 1 unless the
// build has OSMERIC_PARALLEL.
std::size_t threadsFor(std::size_t units, double terms, unsigned maxThreads,
                       double termsPerThread);

class CancellationPoll;

// Calls work(worker, first, end) on contiguous ranges covering 0 .. units - 1,
// with worker < threads; worker 0 is the calling thread. Once its own share
// is done, the calling thread keeps asking `cancel` for the host while it
// waits on the others.
void runUnits(std::size_t units, std::size_t threads,
              const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
              CancellationPoll* cancel = nullptr);
