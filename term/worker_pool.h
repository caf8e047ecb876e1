#pragma once
// Threads kept from one call to the next: starting and joining fresh threads
// per call costs more than the whole of some calls worth spreading. The
// workers sleep between calls. They are made on
// the first call that wants them and joined when the plug-in's static objects
// are destroyed: when the host unloads the plug-in, before its code is
// unmapped, or when the process ends.
#include <chrono>
#include <cstddef>
#include <functional>

// How often a caller waiting on its workers runs its whileWaiting check.
constexpr std::chrono::milliseconds kHostPollInterval{20};

// Runs share(0) on the calling thread and share(1) .. share(threads - 1) on
// the pool's workers, and returns once every share that began has ended.
// A worker that wakes after share(0) has returned and the others have ended
// runs nothing: share must take over the work of shares that never run.
// While it waits on the workers, the calling thread runs *whileWaiting (if
// given) every kHostPollInterval. False, without running anything, when
// another call holds the pool or no worker could be started.
bool runOnPool(std::size_t threads, const std::function<void(std::size_t)>& share,
               const std::function<void()>* whileWaiting = nullptr);
