#include "timeline.h"

#include <array>
#include <atomic>
#include <chrono>

#include <pthread.h>

namespace {

// Fixed storage: the workers record too, and they never allocate.
constexpr std::size_t kCapacity = std::size_t{1} << 16;
std::array<TimelineEvent, kCapacity> events;
std::atomic<std::size_t> recorded{0};
// Steps are the calling thread's; one call at a time is timed.
std::atomic<TimelineStep> current{TimelineStep::Call};
std::atomic<bool> oneThread{false};
// Which thread works on each share: the workers have no thread-local
// storage of the plug-in's (its first touch would allocate on them).
constexpr std::size_t kShares = 256;
std::array<std::atomic<std::uint64_t>, kShares> shareOwners{};

std::uint64_t thisThread() { return static_cast<std::uint64_t>(pthread_self()); }

}  // namespace

std::int64_t timelineNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void timelineRecord(const TimelineEvent& event) {
  const std::size_t at = recorded.fetch_add(1, std::memory_order_relaxed);
  if (at < kCapacity) events[at] = event;
}

TimelineStep timelineCurrentStep() { return current.load(std::memory_order_relaxed); }

std::size_t timelineEvents(const TimelineEvent** out) {
  *out = events.data();
  const std::size_t n = recorded.load();
  return n < kCapacity ? n : kCapacity;
}

void timelineClear() {
  recorded = 0;
  oneThread = false;
}

void timelineSetOneThread(bool one) { oneThread = one; }
bool timelineOneThread() { return oneThread.load(std::memory_order_relaxed); }
std::uint16_t timelineShareThread() {
  const std::uint64_t self = thisThread();
  for (std::size_t t = 0; t < kShares; ++t)
    if (shareOwners[t].load(std::memory_order_relaxed) == self) return static_cast<std::uint16_t>(t);
  return 0;
}

void timelineSetShareThread(std::uint16_t thread, bool taken) {
  if (thread < kShares) shareOwners[thread].store(taken ? thisThread() : 0, std::memory_order_relaxed);
}

TimelineStepProbe::TimelineStepProbe(TimelineStep step)
    : step_(step), outer_(timelineCurrentStep()), begin_(timelineNow()) {
  current.store(step, std::memory_order_relaxed);
}

TimelineStepProbe::~TimelineStepProbe() {
  timelineRecord({begin_, timelineNow(), 0, step_, TimelineKind::Step, 0});
  current.store(outer_, std::memory_order_relaxed);
}
