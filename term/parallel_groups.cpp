/*
 * Picks a thread count from the cap, the number of groups and the terms, then gives each thread
 * one contiguous range. The calling thread runs share 0 itself and waits for the helpers. When one
 * thread is enough, `work` gets the whole range directly.
 */
#include "parallel_groups.h"

#include <algorithm>

#include "kernel_options.h"

#if OSMERIC_PARALLEL
#include <exception>
#include <thread>
#include <vector>
#endif

unsigned defaultThreadCount() {
#if OSMERIC_PARALLEL
  return std::max(1u, std::thread::hardware_concurrency());
#else
  return 1;
#endif
}

void runGroups(std::size_t groups, double terms, unsigned maxThreads,
               const std::function<void(std::size_t, std::size_t)>& work) {
  if (groups == 0) return;
#if OSMERIC_PARALLEL
  const double worthwhile = std::max(1.0, terms / kTermsPerThread);
  const std::size_t threads = static_cast<std::size_t>(
      std::min({static_cast<double>(std::max(1u, maxThreads)), static_cast<double>(groups),
                worthwhile}));
  if (threads > 1) {
    // Ten groups on three threads are split at 0, 3, 6 and 10.
    const auto bound = [&](std::size_t t) { return groups * t / threads; };
    std::vector<std::exception_ptr> failures(threads);
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    // An exception leaving a helper thread would end the process, so each share keeps its own in
    // its slot, read only after the joins.
    const auto share = [&](std::size_t t) {
      try {
        work(bound(t), bound(t + 1));
      } catch (...) {
        failures[t] = std::current_exception();
      }
    };
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(share, t);
      } catch (...) {
        share(t);  // no thread to be had: this share runs here
      }
    }
    share(0);
    for (std::thread& h : helpers) h.join();
    for (const std::exception_ptr& f : failures)
      if (f) std::rethrow_exception(f);
    return;
  }
#else
  (void)terms;
  (void)maxThreads;
#endif
  work(0, groups);
}
