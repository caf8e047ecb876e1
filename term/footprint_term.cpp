/*
 * Chooses between the direct sum and the layered kernels by weighing an estimate of the layered
 * workspace against a budget tied to the image size. The estimate sets how many threads may each
 * hold a ring, and a count of zero means the direct sum. For the layered kernels the member runs
 * are then listed, and the integer or the ordered path is settled before any sum is made.
 */
#include "footprint_term.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "direct_term.h"
#include "footprint.h"
#include "integer_path.h"
#include "layer_term.h"
#include "row_accumulation.h"

double layeredWorkspaceBytes(const LayerGeometry& g, Footprint footprint, int diameter,
                             int rowsInFlight, unsigned threads) {
  // An empty footprint reports a reach of -1, which would shrink the ring's size below.
  const double reach = std::max(footprintReach(diameter), 0);
  const double rows = rowsInFlight;
  const double pixels = (g.width + kPixelQuantum - 1) / kPixelQuantum * kPixelQuantum;
  // Reach 2 with 4 rows in flight needs 2 * 2 + 4 = 8 layers, but never more than the image has.
  const double ringLayers = std::min(2 * reach + rows, static_cast<double>(g.layers));
  // Padded terms or running sums, the latter one longer.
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

// The floor holds up to an input of 256 MiB; beyond that the budget grows with the image. The
// product starts from a double, so large extents do not overflow an int.
double layeredWorkspaceBudget(const LayerGeometry& g) {
  const double input = static_cast<double>(sizeof(float)) * g.width * g.rowsPerLayer * g.layers * g.channels;
  return std::max(512.0 * 1024 * 1024, 2 * input);
}

// An explicit choice of kernel bypasses the budget. Under Auto, with a budget of 512 MiB, 30 MiB
// shared and 150 MiB per thread, a plan of 8 threads drops to 3, which need 480 MiB.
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
  // The test for zero ends the search: the estimate counts at least one thread, so it stays over
  // budget at zero and the unsigned count would wrap.
  while (threads > 0 &&
         layeredWorkspaceBytes(geometry, footprint, diameter, rows, threads) > budget)
    --threads;
  return threads;
}

bool takeLayeredKernel(const LayerGeometry& geometry, Footprint footprint, int diameter,
                       const CallPlan& plan) {
  return layeredThreads(geometry, footprint, diameter, plan) > 0;
}

void footprintTerm(const float* input, float* output, const LayerGeometry& geometry,
                   Footprint footprint, int diameter, const CallPlan& plan) {
  CancellationPoll cancel(plan.cancellation);
  CallPlan layered = plan;
  layered.maxThreads = layeredThreads(geometry, footprint, diameter, plan);
  if (layered.maxThreads == 0)
    return directTerm(input, output, geometry, footprint, diameter, plan, cancel);
  // Listed only once the layered kernels are chosen, because the list grows with the diameter and
  // under Auto has by now been counted against the budget.
  const std::vector<MemberRun> runs = footprintRuns(footprint, diameter);
  if (runs.empty()) {
    // No member: every sum is the empty one.
    const std::size_t count = geometry.outputChannelStride * geometry.channels;
    const std::size_t chunk = static_cast<std::size_t>(cancel.termsPerPoll());
    for (std::size_t first = 0; first < count; first += chunk) {
      cancel.poll(true);
      std::fill_n(output + first, std::min(chunk, count - first), 0.0f);
    }
    return;
  }
  const bool integer = integerPathTaken(input, geometry, memberCount(runs),
                                        static_cast<int>(runs.size()), plan, cancel);
  layerTerm(input, output, geometry, runs, layered,
            integer ? KernelPath::Integer : KernelPath::Ordered, cancel);
}
