#include "timeline.h"

#include <array>
#include <atomic>
#include <chrono>

namespace {

// Fixed storage: the workers record too, and they never allocate.
constexpr std::size_t kCapacity = std::size_t{1} << 16;
std::array<TimelineEvent, kCapacity> events;
std::atomic<std::size_t> recorded{0};
// Steps are the calling thread's; one call at a time is timed.
std::atomic<TimelineStep> current{TimelineStep::Call};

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

void timelineClear() { recorded = 0; }

TimelineStepProbe::TimelineStepProbe(TimelineStep step)
    : step_(step), outer_(timelineCurrentStep()), begin_(timelineNow()) {
  current.store(step, std::memory_order_relaxed);
}

TimelineStepProbe::~TimelineStepProbe() {
  timelineRecord({begin_, timelineNow(), 0, step_, TimelineKind::Step});
  current.store(outer_, std::memory_order_relaxed);
}
