#pragma once
// Splits a call's independent groups of output rows over threads. Pixels do
// not depend on one another, so the split changes no bit. The host's thread
// always takes a share; with OSMERIC_PARALLEL off it takes all of them.
#include <cstddef>
#include <functional>

// Terms a thread must add to be worth starting (about half a millisecond).
constexpr double kTermsPerThread = 8.0 * 1024 * 1024;

// Calls work(first, end) on contiguous ranges covering 0 .. groups - 1, on at
// most maxThreads threads and no more than `terms` is worth.
void runGroups(std::size_t groups, double terms, unsigned maxThreads,
               const std::function<void(std::size_t, std::size_t)>& work);
