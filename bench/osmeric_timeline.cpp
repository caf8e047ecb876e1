// Where one call's time goes on each of its threads, in the parallel build:
//
//   osmeric_timeline [CALLS [FILTER]]
//
// Runs the plug-in's own call (the gateway's sequence, through the test
// host, a fresh result array per call as in osmeric_ceiling) built with the
// timeline probes (term/timeline.h), and for each case keeps the call of
// median length out of CALLS (default 7) after two to warm up. It prints a
// table, per step of the calling thread: its time alone (nested steps
// apart), and what the threads did meanwhile, in thread-milliseconds: busy
// in that step's work, waiting inside one of its runs (waking, or done
// and waiting for the others), asleep while the calling thread works
// alone. Then the picture: a line per thread, a column per 1/100 of the
// call, the letter of the step the thread works for, '-' waiting in a run,
// ' ' asleep, 'l' (within a kernel share) filling its ring.
//
// Then the kernel's work apart from its threads: per thread of that call,
// the units it did, its time in them and its rate, and its rings' fills;
// and the medians of CALLS calls each of the kernel's work on one thread
// (OSMERIC_NUM_THREADS=1) and of the same split's ranges taken one after
// another on the calling thread (what the split itself adds: the reach
// filled again around each tile, the rows in flight started anew), each
// with its fills.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/mx_binding.h"
#include "host/mex_call.h"
#include "bench_arrays.h"
#include "mx_test_host.h"
#include "term/timeline.h"

namespace {

constexpr int kSteps = static_cast<int>(TimelineStep::Count);
const char* const kStepNames[kSteps] = {"call (other)", "plan", "import", "integer check",
                                        "huge-page faults", "kernel", "rings", "host array",
                                        "export", "ready", "release"};
const char kStepLetters[kSteps + 1] = "opicfkrhexd";
// A thread's state in the picture while it fills a kernel's ring.
constexpr int kFill = kSteps;

// One call of the gateway's sequence; its events.
std::vector<TimelineEvent> timedCall(bool planar, const mxArray* prhs[2], bool oneThread = false) {
  mxArray* plhs[1] = {nullptr};
  timelineClear();
  timelineSetOneThread(oneThread);
  if (planar)
    osmericMexCall<true>(plhs, 2, prhs);
  else
    osmericMexCall<false>(plhs, 2, prhs);
  const TimelineEvent* events = nullptr;
  const std::size_t n = timelineEvents(&events);
  std::vector<TimelineEvent> copy(events, events + n);
  mxTestDestroyArray(plhs[0]);
  return copy;
}

const TimelineEvent& callEvent(const std::vector<TimelineEvent>& events) {
  for (const TimelineEvent& e : events)
    if (e.kind == TimelineKind::Step && e.step == TimelineStep::Call) return e;
  std::fprintf(stderr, "no call in the timeline: is this the linux-timeline build?\n");
  std::exit(1);
}

// What each thread does in each of `slices` equal slices of the call:
// a step's index for work, -1 waiting in a run, -2 asleep.
struct Picture {
  int threads = 1;
  std::vector<std::vector<int>> state;      // [thread][slice]
  std::vector<int> callerStep;              // [slice]: the calling thread's innermost step
  double sliceMs = 0;
};

Picture picture(const std::vector<TimelineEvent>& events, int slices) {
  const TimelineEvent& call = callEvent(events);
  Picture p;
  for (const TimelineEvent& e : events) p.threads = std::max(p.threads, e.thread + 1);
  const double length = static_cast<double>(call.end - call.begin);
  p.sliceMs = length / slices / 1e6;
  const auto sliceOf = [&](std::int64_t t) {
    return std::clamp(static_cast<int>((t - call.begin) / length * slices), 0, slices);
  };
  p.state.assign(p.threads, std::vector<int>(slices, -2));
  p.callerStep.assign(slices, static_cast<int>(TimelineStep::Call));
  // Steps nest and end before their outer ones, so they are recorded inner
  // first: painting in reverse order leaves the innermost on top.
  for (auto e = events.rbegin(); e != events.rend(); ++e)
    if (e->kind == TimelineKind::Step)
      for (int s = sliceOf(e->begin); s < sliceOf(e->end); ++s)
        p.callerStep[s] = static_cast<int>(e->step);
  for (int s = 0; s < slices; ++s) p.state[0][s] = p.callerStep[s];
  for (const TimelineEvent& e : events)
    if (e.kind == TimelineKind::Run)
      for (int t = 0; t < p.threads; ++t)
        for (int s = sliceOf(e.begin); s < sliceOf(e.end); ++s) p.state[t][s] = -1;
  for (const TimelineEvent& e : events)
    if (e.kind == TimelineKind::Share)
      for (int s = sliceOf(e.begin); s < sliceOf(e.end); ++s)
        p.state[e.thread][s] = static_cast<int>(e.step);
  for (const TimelineEvent& e : events)
    if (e.kind == TimelineKind::Fill)
      for (int s = sliceOf(e.begin); s < sliceOf(e.end); ++s) p.state[e.thread][s] = kFill;
  return p;
}

void report(const CallCase& c, const std::vector<TimelineEvent>& events) {
  constexpr int kFine = 20000, kColumns = 100;
  const Picture fine = picture(events, kFine);
  const double callMs = fine.sliceMs * kFine;
  std::printf("\n%s: %.2f ms on %d threads\n", c.name, callMs, fine.threads);
  std::printf("  %-18s %8s %6s %10s %10s %10s\n", "step", "ms", "share", "busy t-ms",
              "waiting", "asleep");
  double busy[kSteps] = {}, waiting[kSteps] = {}, asleep[kSteps] = {}, alone[kSteps] = {};
  for (int s = 0; s < kFine; ++s) {
    const int step = fine.callerStep[s];
    alone[step] += fine.sliceMs;
    for (int t = 0; t < fine.threads; ++t) {
      const int state = fine.state[t][s];
      (state >= 0 ? busy[step] : state == -1 ? waiting[step] : asleep[step]) += fine.sliceMs;
    }
  }
  double allBusy = 0, allWaiting = 0, allAsleep = 0;
  for (int k = 0; k < kSteps; ++k) {
    allBusy += busy[k], allWaiting += waiting[k], allAsleep += asleep[k];
    if (alone[k] < 0.005) continue;
    std::printf("  %-18s %8.2f %5.0f%% %10.2f %10.2f %10.2f\n", kStepNames[k], alone[k],
                100 * alone[k] / callMs, busy[k], waiting[k], asleep[k]);
  }
  const double all = callMs * fine.threads;
  std::printf("  %-18s %8.2f %5.0f%% %9.0f%% %9.0f%% %9.0f%%\n", "all, of thread-time", callMs,
              100.0, 100 * allBusy / all, 100 * allWaiting / all, 100 * allAsleep / all);
  // The picture: each column the most common state of its slices.
  const int per = kFine / kColumns;
  for (int t = 0; t < fine.threads; ++t) {
    std::string line;
    for (int col = 0; col < kColumns; ++col) {
      int count[kSteps + 3] = {};
      for (int s = col * per; s < (col + 1) * per; ++s) ++count[fine.state[t][s] + 2];
      const int most = static_cast<int>(std::max_element(count, count + kSteps + 3) - count) - 2;
      line += most == kFill ? 'l' : most >= 0 ? kStepLetters[most] : most == -1 ? '-' : ' ';
    }
    std::printf("  %2d |%s|\n", t, line.c_str());
  }
}

// The kernel's work in one call: per thread, units, milliseconds in them
// and in its rings' fills.
struct KernelWork {
  std::vector<double> units, ms, fillMs;
  double allMs() const { return sum(ms); }
  double allFillMs() const { return sum(fillMs); }
  double allUnits() const { return sum(units); }
  static double sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s;
  }
};

KernelWork kernelWork(const std::vector<TimelineEvent>& events) {
  KernelWork w;
  for (const TimelineEvent& e : events) {
    const bool units = e.kind == TimelineKind::Units, fill = e.kind == TimelineKind::Fill;
    if (e.step != TimelineStep::Kernel || !(units || fill)) continue;
    if (w.ms.size() <= e.thread) {
      w.units.resize(e.thread + 1);
      w.ms.resize(e.thread + 1);
      w.fillMs.resize(e.thread + 1);
    }
    const double ms = (e.end - e.begin) / 1e6;
    if (units) {
      w.units[e.thread] += e.units;
      w.ms[e.thread] += ms;
    } else {
      w.fillMs[e.thread] += ms;
    }
  }
  return w;
}

// The median over calls of the kernel's work in all (its fills beside).
KernelWork medianWork(std::vector<KernelWork> works) {
  std::sort(works.begin(), works.end(),
            [](const KernelWork& a, const KernelWork& b) { return a.allMs() < b.allMs(); });
  return works[works.size() / 2];
}

void reportWork(const std::vector<TimelineEvent>& median, bool planar, const mxArray* prhs[2],
                int calls) {
  const KernelWork parallel = kernelWork(median);
  std::vector<KernelWork> one, split;
  for (int i = 0; i < calls; ++i) split.push_back(kernelWork(timedCall(planar, prhs, true)));
  setenv("OSMERIC_NUM_THREADS", "1", 1);
  for (int i = 0; i < calls; ++i) one.push_back(kernelWork(timedCall(planar, prhs)));
  unsetenv("OSMERIC_NUM_THREADS");
  const KernelWork single = medianWork(one), serial = medianWork(split);
  const double rate = single.allUnits() / std::max(single.allMs(), 1e-9);
  std::printf("  the kernel's work, ms (fills): one thread %.2f (%.2f); the split's ranges one "
              "after another on one thread %.2f (%.2f), %.3f x one thread; on %zu threads %.2f "
              "(%.2f), %.3f x one thread\n",
              single.allMs(), single.allFillMs(), serial.allMs(), serial.allFillMs(),
              serial.allMs() / single.allMs(), parallel.ms.size(), parallel.allMs(),
              parallel.allFillMs(), parallel.allMs() / single.allMs());
  std::printf("  per thread: units, ms, units per ms / one thread's %.1f, fills ms\n", rate);
  for (std::size_t t = 0; t < parallel.ms.size(); ++t)
    std::printf("  %2zu %6.0f %7.2f %6.2f %6.2f\n", t, parallel.units[t], parallel.ms[t],
                parallel.units[t] / std::max(parallel.ms[t], 1e-9) / rate, parallel.fillMs[t]);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string filter = argc > 2 ? argv[2] : "";
  const std::vector<CallCase> cases = largeCallCases();
  std::printf("the median of %d calls after two; letters: ", calls);
  for (int k = 0; k < kSteps; ++k) std::printf("%c %s%s", kStepLetters[k], kStepNames[k],
                                               k + 1 < kSteps ? ", " : "\n");
  for (const CallCase& c : cases) {
    if (std::string(c.name).find(filter) == std::string::npos) continue;
    mxArray* image = randomImage(c.dims);
    mxArray* diameter = doubleScalar(c.diameter);
    const mxArray* prhs[2] = {image, diameter};
    for (int i = 0; i < 2; ++i) timedCall(c.planar, prhs);
    std::vector<std::vector<TimelineEvent>> runs;
    for (int i = 0; i < calls; ++i) runs.push_back(timedCall(c.planar, prhs));
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
      const TimelineEvent &x = callEvent(a), &y = callEvent(b);
      return x.end - x.begin < y.end - y.begin;
    });
    report(c, runs[runs.size() / 2]);
    reportWork(runs[runs.size() / 2], c.planar, prhs, calls);
    std::fflush(stdout);
    mxTestDestroyArray(diameter);
    mxTestDestroyArray(image);
  }
  return 0;
}
