#pragma once
// Splits a call's independent units of work over threads. Pixels do not
// depend on one another, so the split changes no bit. The host's thread
// always takes a share; with OSMERIC_PARALLEL off it takes all of them.
//
// Each thread owns one contiguous slab of the units, balanced, and works
// through it from the front, so that what it loaded for one unit (a band of
// layers, say) serves the next. A thread whose slab is done takes the back
// half of what is left of the fullest slab: a thread that starts late or
// runs slow holds up little, and others may take from its new slab in turn.
#include <cstddef>
#include <functional>

// How many threads `units` of work worth `terms` additions get: at most
// maxThreads, none that would add less than termsPerThread, and 1 unless the
// build has OSMERIC_PARALLEL.
std::size_t threadsFor(std::size_t units, double terms, unsigned maxThreads,
                       double termsPerThread);

class CancellationPoll;

// Calls work(worker, first, end) on contiguous ranges covering 0 .. units - 1,
// with worker < threads; worker 0 is the calling thread. A worker's calls
// come one after another, never at once. An exception thrown by work stops
// every worker at its next range and is rethrown here once all have ended.
// Once its own share is done, the calling thread keeps asking `cancel` for
// the host while it waits on the others.
void runUnits(std::size_t units, std::size_t threads,
              const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
              CancellationPoll* cancel = nullptr);
