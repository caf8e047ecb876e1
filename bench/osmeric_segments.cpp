// The general loop of the ordered sum, one segment at a time: the best set's
// addSegments over one block of pixels whose padded rows stay in the first
// cache, for a ball's own schedule and for schedules of the same segments
// changed in one respect each, beside the fused adding limit measured in
// the same run. It tells the cost of a segment apart from the cost of its
// additions and loads.
//
//   build/bench/osmeric_segments [DIAMETER]      (default 9)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "limit_probe.h"
#include "stopwatch.h"
#include "term/member_runs.h"

namespace {

// A schedule changed in one respect.
using Change = std::function<std::vector<ScheduledSegment>(std::vector<ScheduledSegment>)>;

struct Variant {
  const char* name;
  Change change;
};

// Each segment as `change` leaves it.
Change eachSegment(std::function<void(ScheduledSegment&, std::size_t index)> change) {
  return [change](std::vector<ScheduledSegment> schedule) {
    for (std::size_t i = 0; i < schedule.size(); ++i) change(schedule[i], i);
    return schedule;
  };
}

// The segments of each padded row as one, over the hull of their dx for all
// the rows any of them has: the sums are not the ball's, only the count of
// segments and additions a block would have if the rows a segment leaves
// out added nothing.
std::vector<ScheduledSegment> paddedRowsWhole(std::vector<ScheduledSegment> schedule) {
  std::vector<ScheduledSegment> whole;
  for (const ScheduledSegment& s : schedule) {
    if (!whole.empty() && whole.back().step == s.step && whole.back().middle == s.middle) {
      ScheduledSegment& w = whole.back();
      w.length = s.dxFirst + s.length - w.dxFirst;
      w.rows |= s.rows;
    } else {
      whole.push_back(s);
    }
  }
  return whole;
}

struct Timing {
  double nsPerSegment, vectorAddsPerSecond;
};

constexpr std::size_t kPixels = 64;  // one block of the widest set
constexpr int kMiddles = 64;         // padded rows per step, more than any reach here

Timing timeSchedule(const RowKernels& kernels, const std::vector<ScheduledSegment>& schedule,
                    int reach, int width) {
  const std::size_t rowLength = kPixels + 2 * reach;
  std::vector<float> ring((schedule.back().step + reach + 2) * kMiddles * rowLength, 0.25f);
  std::vector<float> out(kernels.rowsInFlight * kPixels);
  std::vector<RowSegment> segments;
  double vectorAdds = 0;
  for (const ScheduledSegment& s : schedule) {
    const std::size_t row = (s.step + reach) * kMiddles + (s.middle + reach);
    segments.push_back({ring.data() + row * rowLength + reach + s.dxFirst, s.length, s.rows});
    vectorAdds += static_cast<double>(s.length) * __builtin_popcount(s.rows) * kPixels / width;
  }
  const auto run = [&](long blocks) {
    for (long b = 0; b < blocks; ++b)
      kernels.addSegments(segments.data(), segments.size(), 0, kPixels, out.data(), kPixels);
  };
  run(2000);
  long blocks = 1000;
  while (secondsOf([&] { run(blocks); }) < 0.05) blocks *= 2;
  const double seconds = secondsOf([&] { run(blocks); }) / blocks;
  return {seconds / segments.size() * 1e9, vectorAdds / seconds};
}

}  // namespace

int main(int argc, char** argv) {
  const int diameter = argc > 1 ? std::atoi(argv[1]) : 9;
  const InstructionSetTable table = instructionSets();
  const InstructionSet& set = table.best(&InstructionSet::rowKernels);
  const RowKernels& kernels = *set.rowKernels.kernels;
  const LimitProbe probe = limitProbeOf(set);
  const int width = static_cast<int>(probe(1, false)) / 16;  // lanes of one vector
  const std::vector<ScheduledSegment> schedule =
      scheduleRows(ballRuns(diameter), kernels.rowsInFlight);
  const int reach = (diameter - 1) / 2 + 1;
  const unsigned allRows = (1u << kernels.rowsInFlight) - 1;

  const Variant variants[] = {
      {"the ball's schedule", eachSegment([](ScheduledSegment&, std::size_t) {})},
      {"every segment for all rows",
       eachSegment([&](ScheduledSegment& s, std::size_t) { s.rows = allRows; })},
      {"one addend each, all rows", eachSegment([&](ScheduledSegment& s, std::size_t) {
         s.rows = allRows;
         s.length = 1;
       })},
      {"one addend each, one row in turn", eachSegment([&](ScheduledSegment& s, std::size_t i) {
         s.rows = 1u << (i % kernels.rowsInFlight);
         s.length = 1;
       })},
      {"each padded row whole (not the sums)", paddedRowsWhole},
  };
  std::printf("set %s, %d rows in flight, ball of %d: %zu segments a block of %zu pixels\n",
              set.name, kernels.rowsInFlight, diameter, schedule.size(), kPixels);
  std::printf("  %-38s %8s %10s %14s %8s\n", "schedule", "segments", "ns/segment", "G vector adds/s",
              "share");
  for (const Variant& v : variants) {
    const std::vector<ScheduledSegment> changed = v.change(schedule);
    // Each case beside its own limit, the median of five turns.
    std::vector<double> shares;
    Timing t{};
    for (int turn = 0; turn < 5; ++turn) {
      double additions = 0;
      const double seconds = secondsOf([&] { additions = probe(20000000, true); });
      const double limit = additions / width / seconds;
      t = timeSchedule(kernels, changed, reach, width);
      shares.push_back(t.vectorAddsPerSecond / limit);
    }
    std::printf("  %-38s %8zu %10.2f %14.2f %7.0f%%\n", v.name, changed.size(), t.nsPerSegment,
                t.vectorAddsPerSecond / 1e9, 100 * median(shares));
  }
}
