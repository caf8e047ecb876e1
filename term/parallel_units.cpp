#include "parallel_units.h"

#include <algorithm>

#include "cancellation.h"
#include "kernel_options.h"

#if OSMERIC_PARALLEL
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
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

std::size_t threadsFor(std::size_t units, double terms, unsigned maxThreads,
                       double termsPerThread) {
#if OSMERIC_PARALLEL
  const double worthwhile = std::max(1.0, terms / std::max(termsPerThread, 1.0));
  return static_cast<std::size_t>(std::min({static_cast<double>(std::max(1u, maxThreads)),
                                            static_cast<double>(std::max<std::size_t>(units, 1)),
                                            worthwhile}));
#else
  (void)units;
  (void)terms;
  (void)maxThreads;
  (void)termsPerThread;
  return 1;
#endif
}

void runUnits(std::size_t units, std::size_t threads,
              const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
              CancellationPoll* cancel) {
  if (units == 0) return;
#if OSMERIC_PARALLEL
  if (threads > 1) {
    // Small chunks taken in turn: a thread that the machine slows down takes
    // fewer, and the call does not wait on it.
    const std::size_t chunk = std::max<std::size_t>(1, units / (threads * kChunksPerThread));
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(threads);
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    std::size_t helpersDone = 0;
    const auto share = [&](std::size_t t) {
      try {
        for (std::size_t first; (first = next.fetch_add(chunk)) < units;)
          work(t, first, std::min(units, first + chunk));
      } catch (...) {
        failures[t] = std::current_exception();
        next = units;  // the others stop at their next chunk
      }
    };
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back([&, t] {
          share(t);
          const std::lock_guard<std::mutex> lock(doneMutex);
          ++helpersDone;
          doneSignal.notify_one();
        });
      } catch (...) {
        break;  // no more threads to be had: the others take the chunks
      }
    }
    share(0);
    if (cancel) {
      // Only this thread may ask the host; the helpers read its answer.
      std::unique_lock<std::mutex> lock(doneMutex);
      while (!doneSignal.wait_for(lock, std::chrono::milliseconds(20),
                                  [&] { return helpersDone == helpers.size(); }))
        cancel->askHost();
    }
    for (std::thread& h : helpers) h.join();
    for (const std::exception_ptr& f : failures)
      if (f) std::rethrow_exception(f);
    return;
  }
#else
  (void)threads;
  (void)cancel;
#endif
  work(0, 0, units);
}
