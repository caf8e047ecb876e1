#pragma once
// Probes of where one call's time goes on each of its threads, for the
// timeline benchmark (bench/osmeric_timeline.cpp). They exist only in a
// build with the benchmark option OSMERIC_TIMELINE; elsewhere every probe
// below expands to nothing, so the plug-ins hold no trace of them.
//
//   OSMERIC_TIMELINE_STEP(Name)  a step of the calling thread, from here to
//                                the end of the scope; steps nest, and the
//                                innermost one names what the threads of a
//                                StepThreads::run started inside it do
//   OSMERIC_TIMELINE_SHARE(t)    thread t's share of one run, to the scope's end
//   OSMERIC_TIMELINE_RUN()       the calling thread's wait on one run's threads
//   OSMERIC_TIMELINE_UNITS(t, first, end)
//                                thread t's work on units first .. end - 1,
//                                to the scope's end
//   OSMERIC_TIMELINE_FILL()      a ring's fill by the thread of the share in
//                                hand, to the scope's end
//   OSMERIC_TIMELINE_ONE_THREAD()
//                                whether a run takes its threads' ranges one
//                                after another on the calling thread (false
//                                without the option)
#include <cstddef>
#include <cstdint>

enum class TimelineStep : std::uint8_t {
  Call,      // the whole call, gateway to gateway
  Plan,      // the call's plan, and the kernel's
  Import,    // host columns into image rows
  Check,     // whether the integer path is exact
  Faults,    // huge pages of a fresh buffer faulted in order
  Kernel,    // the footprint sums
  Rings,     // the kernel's per-thread workspaces made and released
  HostArray, // the host's result array made
  Export,    // image rows into host columns
  Ready,     // the first result's readying of the second call's memory
  Release,   // an image freed
  Count
};

enum class TimelineKind : std::uint8_t { Step, Share, Run, Units, Fill };

struct TimelineEvent {
  std::int64_t begin, end;  // nanoseconds of the steady clock
  std::uint16_t thread;     // 0: the calling thread; t: the run's share t
  TimelineStep step;
  TimelineKind kind;
  std::uint32_t units;      // of a Units event
};

#if OSMERIC_TIMELINE
std::int64_t timelineNow();
void timelineRecord(const TimelineEvent& event);
// The innermost step of the calling thread.
TimelineStep timelineCurrentStep();
// The events since the last clear, at most `capacity` of them.
std::size_t timelineEvents(const TimelineEvent** events);
void timelineClear();
// Whether each run's threads' ranges are taken one after another on the
// calling thread, each as its own thread's (the split's work without its
// threads); off after a clear.
void timelineSetOneThread(bool oneThread);
bool timelineOneThread();
// The share the calling thread works on: 0 outside a run's share.
std::uint16_t timelineShareThread();
void timelineSetShareThread(std::uint16_t thread, bool taken);

class TimelineStepProbe {
 public:
  explicit TimelineStepProbe(TimelineStep step);
  ~TimelineStepProbe();
  TimelineStepProbe(const TimelineStepProbe&) = delete;
  TimelineStepProbe& operator=(const TimelineStepProbe&) = delete;

 private:
  TimelineStep step_, outer_;
  std::int64_t begin_;
};

class TimelineSpanProbe {
 public:
  TimelineSpanProbe(std::size_t thread, TimelineKind kind, std::size_t units = 0)
      : thread_(static_cast<std::uint16_t>(thread)), kind_(kind), step_(timelineCurrentStep()),
        units_(static_cast<std::uint32_t>(units)), begin_(timelineNow()) {
    if (kind == TimelineKind::Share) timelineSetShareThread(thread_, true);
  }
  ~TimelineSpanProbe() {
    timelineRecord({begin_, timelineNow(), thread_, step_, kind_, units_});
    if (kind_ == TimelineKind::Share) timelineSetShareThread(thread_, false);
  }
  TimelineSpanProbe(const TimelineSpanProbe&) = delete;
  TimelineSpanProbe& operator=(const TimelineSpanProbe&) = delete;

 private:
  std::uint16_t thread_;
  TimelineKind kind_;
  TimelineStep step_;
  std::uint32_t units_;
  std::int64_t begin_;
};

#define OSMERIC_TIMELINE_STEP(name) \
  const TimelineStepProbe osmericTimelineStep_(TimelineStep::name)
#define OSMERIC_TIMELINE_SHARE(thread) \
  const TimelineSpanProbe osmericTimelineShare_((thread), TimelineKind::Share)
#define OSMERIC_TIMELINE_RUN() \
  const TimelineSpanProbe osmericTimelineRun_(0, TimelineKind::Run)
#define OSMERIC_TIMELINE_UNITS(thread, first, end) \
  const TimelineSpanProbe osmericTimelineUnits_((thread), TimelineKind::Units, (end) - (first))
#define OSMERIC_TIMELINE_FILL() \
  const TimelineSpanProbe osmericTimelineFill_(timelineShareThread(), TimelineKind::Fill)
#define OSMERIC_TIMELINE_ONE_THREAD() timelineOneThread()
#else
#define OSMERIC_TIMELINE_STEP(name)
#define OSMERIC_TIMELINE_SHARE(thread)
#define OSMERIC_TIMELINE_RUN()
#define OSMERIC_TIMELINE_UNITS(thread, first, end)
#define OSMERIC_TIMELINE_FILL()
#define OSMERIC_TIMELINE_ONE_THREAD() false
#endif
