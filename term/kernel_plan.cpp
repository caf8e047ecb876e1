#include "kernel_plan.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "cancellation.h"
#include "footprint.h"
#include "integer_path.h"
#include "row_accumulation.h"
#include "timeline.h"

double layeredWorkspaceBytes(const LayerGeometry& g, Footprint footprint, int diameter,
                             int rowsInFlight, unsigned threads) {
  const double reach = std::max(footprintReach(diameter), 0);
  const double rows = rowsInFlight;
  const double pixels = (g.width + kPixelQuantum - 1) / kPixelQuantum * kPixelQuantum;
  const double ringLayers = std::min(2 * reach + rows, static_cast<double>(g.layers));
  // Padded addends or running sums, the latter one longer.
  const double ringEntry = std::max(sizeof(float), sizeof(std::uint32_t));
  const double ring = ringLayers * g.rowsPerLayer * (pixels + 2 * reach + 1) * ringEntry;
  // A run, its pieces in the schedule (each row in flight can split it in
  // two), and per thread its segment or running-sum pointers.
  const double runs = static_cast<double>(footprintRunBound(footprint, diameter));
  const double shared = runs * (sizeof(MemberRun) + 2 * rows * sizeof(ScheduledSegment));
  const double pointers = std::max(sizeof(RowSegment), sizeof(PrefixRun));
  const double perThread = ring + pixels * rows * sizeof(float) + runs * 2 * rows * pointers;
  return shared + std::max(1u, threads) * perThread;
}

double layeredWorkspaceBudget(const LayerGeometry& g) {
  const double input = static_cast<double>(sizeof(float)) * g.width * g.rowsPerLayer * g.layers * g.channels;
  return std::max(512.0 * 1024 * 1024, 2 * input);
}

unsigned layeredThreads(const LayerGeometry& geometry, Footprint footprint, int diameter,
                        const CallPlan& plan) {
  switch (plan.kernel) {
    case KernelChoice::Layered:
      return plan.maxThreads;
    case KernelChoice::Direct:
      return 0;
    case KernelChoice::Auto:
      break;
  }
  // Each thread holds a ring: fewer threads rather than the direct sum,
  // which is many times slower than the layered kernels on one thread.
  const int rows = plan.rowKernels->rowsInFlight;
  const double budget = layeredWorkspaceBudget(geometry);
  unsigned threads = plan.maxThreads;
  while (threads > 0 &&
         layeredWorkspaceBytes(geometry, footprint, diameter, rows, threads) > budget)
    --threads;
  return threads;
}

bool takeLayeredKernel(const LayerGeometry& geometry, Footprint footprint, int diameter,
                       const CallPlan& plan) {
  return layeredThreads(geometry, footprint, diameter, plan) > 0;
}

namespace {

int reachOf(const std::vector<MemberRun>& runs) {
  int reach = 0;
  for (const MemberRun& r : runs)
    reach = std::max({reach, std::abs(r.outer), std::abs(r.middle), std::abs(r.dxFirst),
                      std::abs(r.dxFirst + r.length - 1)});
  return reach;
}

// Pixels whose sums over the rows in flight take about `budget` addends:
// whole quanta, at least one.
std::size_t pixelsPerPoll(double addendsPerPixel, double budget) {
  const double quanta = budget / std::max(1.0, addendsPerPixel) / kPixelQuantum;
  return static_cast<std::size_t>(std::max(1.0, std::min(quanta, 1e12))) * kPixelQuantum;
}

// Where even one quantum of a large ball runs past a poll, the ordered sum
// takes the schedule in chunks of this many segments.
std::size_t segmentsPerPoll(std::size_t segments, double addendsPerPiece, double budget) {
  if (segments == 0 || addendsPerPiece <= budget) return std::max<std::size_t>(segments, 1);
  const double chunk = segments * budget / addendsPerPiece;
  return static_cast<std::size_t>(std::max(1.0, chunk));
}

// Whether the set has a block for two middle rows of this schedule, asked
// with no pixels; never for a schedule taken in chunks.
bool pairedRowsRun(const KernelPlan& k) {
  if (k.segmentsPerPoll < k.schedule.size()) return false;
  std::vector<RowSegment> probe;
  for (const ScheduledSegment& s : k.schedule) probe.push_back({nullptr, s.length, s.rows});
  return k.call->rowKernels->addSegmentPairs(probe.data(), probe.size(), 0, 0, 0, nullptr, 0,
                                             0);
}

// Whether the set's wide shape has a block for this schedule of its rows,
// asked with no pixels.
bool wideRowsRun(const RowKernels& kernels, const std::vector<ScheduledSegment>& schedule) {
  std::vector<RowSegment> probe;
  for (const ScheduledSegment& s : schedule) probe.push_back({nullptr, s.length, s.rows});
  return kernels.addWideSegments(probe.data(), probe.size(), 0, 0, nullptr, 0);
}

// Whether the layered kernels take the integer path, as the plan's
// integerPath asks: where it must be exact, after one look at the input.
bool takeIntegerPath(const float* input, KernelPlan& k, CancellationPoll& cancel) {
  switch (k.call->integerPath) {
    case IntegerPath::Never:
      return false;
    case IntegerPath::Always:
      return true;
    case IntegerPath::Detect:
      if (!k.facts.integerPays) return false;
      break;
    case IntegerPath::WhereExact:
      break;
  }
  k.facts.integerChecked = true;
  OSMERIC_TIMELINE_STEP(Check);
  k.facts.integerExact = integerPathExact(input, k.geometry, k.facts.members, *k.call, cancel);
  return k.facts.integerExact;
}

// The layered pass's shape, once the path is fixed.
void planLayeredPass(KernelPlan& k, unsigned mostThreads, double pollBudget) {
  const LayerGeometry& g = k.geometry;
  const bool integer = k.path == KernelPath::Integer;
  const RowKernels& kernels = *k.call->rowKernels;
  const std::size_t width = static_cast<std::size_t>(g.width);
  k.reach = reachOf(k.runs);
  k.pixels = (width + kPixelQuantum - 1) / kPixelQuantum * kPixelQuantum;
  k.pixelsInPlace = width / kPixelQuantum * kPixelQuantum;
  k.rowLength = k.pixels + 2 * static_cast<std::size_t>(k.reach);
  // Addends of one pixel of all rows in flight, and the work between two polls.
  const double addendsPerPixel = integer ? 2.0 * k.runs.size() : k.facts.members;
  const auto shapeFor = [&](int rows) {
    k.rowsInFlight = rows;
    if (!integer) k.schedule = scheduleRows(k.runs, rows);
    k.piecePixels = pixelsPerPoll(addendsPerPixel * rows, pollBudget);
    k.segmentsPerPoll =
        segmentsPerPoll(k.schedule.size(), addendsPerPixel * rows * k.piecePixels, pollBudget);
  };
  // The wide shape where its workspace fits too and it has a block for the
  // whole schedule, never in chunks.
  k.wideRows = false;
  if (!integer && kernels.wideRowsInFlight > 0 &&
      layeredWorkspaceBytes(g, k.footprint, k.diameter, kernels.wideRowsInFlight, mostThreads) <=
          k.facts.workspaceBudget) {
    shapeFor(kernels.wideRowsInFlight);
    k.wideRows = k.segmentsPerPoll >= k.schedule.size() && wideRowsRun(kernels, k.schedule);
  }
  if (!k.wideRows) shapeFor(kernels.rowsInFlight);
  const int rows = k.rowsInFlight;
  k.groupsPerChannel = (g.layers + rows - 1) / rows;
  k.pairedRows = !integer && !k.wideRows && pairedRowsRun(k);
  k.facts.workspaceBytes = layeredWorkspaceBytes(g, k.footprint, k.diameter, rows, mostThreads);

  const double area = static_cast<double>(g.width) * g.rowsPerLayer * g.layers * g.channels;
  CallPlan withinBudget = *k.call;
  withinBudget.maxThreads = mostThreads;
  const RowBands single = oneBand(g.rowsPerLayer, k.groupsPerChannel);
  k.threads = threadsForAddends(withinBudget, unitCount(single, g.channels), area * addendsPerPixel);
  k.bands = rowBandsFor(g.rowsPerLayer, k.groupsPerChannel, g.channels, rows, k.reach, k.threads);
  k.ringSource = k.threads > 1 ? RingRowsSource::OwnMappingFromAMegabyte : RingRowsSource::Heap;
}

}  // namespace

KernelPlan planKernel(const float* input, const LayerGeometry& geometry, Footprint footprint,
                      int diameter, const CallPlan& plan, CancellationPoll& cancel) {
  OSMERIC_TIMELINE_STEP(Plan);
  KernelPlan k{};
  k.call = &plan;
  k.geometry = geometry;
  k.footprint = footprint;
  k.diameter = diameter;
  k.facts.workspaceBudget = layeredWorkspaceBudget(geometry);
  const unsigned mostThreads = layeredThreads(geometry, footprint, diameter, plan);
  k.facts.workspaceBytes = layeredWorkspaceBytes(geometry, footprint, diameter,
                                                 plan.rowKernels->rowsInFlight, mostThreads);
  if (mostThreads == 0) {
    k.path = KernelPath::Direct;
    // Every candidate offset of the range is looked at, member or not.
    const OffsetRange range = footprintBounds(diameter);
    const std::size_t rows =
        static_cast<std::size_t>(geometry.layers) * geometry.rowsPerLayer * geometry.channels;
    const double span = std::max(range.hi - range.lo, 0);
    const double candidates = span * span * (footprint == Footprint::Ball ? span : 1.0);
    k.threads = threadsForAddends(plan, rows, static_cast<double>(rows) * geometry.width * candidates);
    return k;
  }
  k.runs = footprintRuns(footprint, diameter);
  k.facts.members = memberCount(k.runs);
  k.facts.runCount = static_cast<int>(k.runs.size());
  if (k.runs.empty()) {
    k.path = KernelPath::NoMember;
    k.threads = 1;
    return k;
  }
  k.facts.integerPays = integerPathPays(k.facts.members, k.facts.runCount);
  k.path = takeIntegerPath(input, k, cancel) ? KernelPath::Integer : KernelPath::Ordered;
  planLayeredPass(k, mostThreads, static_cast<double>(cancel.addendsPerPoll()));
  return k;
}
