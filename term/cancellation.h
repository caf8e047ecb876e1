#pragma once
// A long call can be asked to stop. The host hands the kernels a check, a
// plain function and its context, so that term/ needs no host header; the
// kernels poll it between stretches of work that each take well under
// 0.1 s, and leave with KernelCancelled, their buffers released on the way.
#include <atomic>
#include <exception>

#include "term_messages.h"

// Work between two polls: about 16 Mi additions or element visits, some
// milliseconds on the slowest path.
constexpr long long kAddendsPerPoll = 1ll << 24;

struct CancellationCheck {
  // Asked on the calling thread only: a host keeps its interrupt state there.
  bool (*requested)(const void* context) = nullptr;
  const void* context = nullptr;
  // Tests make it small, so that every way of splitting the work is taken.
  long long addendsPerPoll = kAddendsPerPoll;
};

class KernelCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return kCallInterruptedMessage; }
};

// One call's polls. Only the calling thread asks the host; the other threads
// read the flag that its answer sets.
class CancellationPoll {
 public:
  explicit CancellationPoll(const CancellationCheck& check) : check_(check) {}

  long long addendsPerPoll() const { return check_.addendsPerPoll > 0 ? check_.addendsPerPoll : 1; }

  // Never throws: for a calling thread that waits on the others.
  void askHost() {
    if (check_.requested && check_.requested(check_.context))
      stopped_.store(true, std::memory_order_relaxed);
  }

  // Throws KernelCancelled once a stop was asked for.
  void poll(bool callingThread) {
    if (callingThread) askHost();
    if (stopped_.load(std::memory_order_relaxed)) throw KernelCancelled();
  }

 private:
  CancellationCheck check_;
  std::atomic<bool> stopped_{false};
};
