/*
 * Computes each output pixel by adding one minus the input value over the pixel's footprint
 * members, reading positions past the edges through mirror tables. The rows of all layers and
 * channels form one flat sequence, which runUnits splits among the plan's threads. Tables and plan
 * are only read there, each unit writes its own output row, and the poll object carries a stop
 * request from the calling thread to the others.
 */
#include "direct_sums.h"

#include <algorithm>
#include <cstddef>

#include "footprint.h"
#include "member_runs.h"
#include "mirror_table.h"
#include "parallel_units.h"

void directSums(const KernelPlan& plan, const float* input, float* output,
                CancellationPoll& cancel) {
  const LayerGeometry& g = plan.geometry;
  const int diameter = plan.diameter;
  const OffsetRange range = footprintBounds(diameter);
  const OffsetRange middles = middleOffsetRange(plan.footprint, diameter);
  // Every offset of the range is looked up, members or not.
  const int reach = std::max(-range.lo, range.hi - 1);
  // Diameter 4 examines offsets -2 to 1 and diameter 5 examines -2 to 2, so both need a reach of
  // 2.
  const MirrorTable mirrorX(g.width, reach), mirrorRows(g.rowsPerLayer, reach),
      mirrorLayers(g.layers, reach);
  const std::size_t width = static_cast<std::size_t>(g.width);
  // Each output row is a unit of work.
  const std::size_t rowsPerChannel = static_cast<std::size_t>(g.layers) * g.rowsPerLayer;
  const std::size_t rows = rowsPerChannel * g.channels;
  runUnits(
      rows, plan.threads,
      [&](std::size_t worker, std::size_t first, std::size_t end) {
        const bool callingThread = worker == 0;
        // One pixel of a large ball takes hours, so the count of work since
        // the last poll runs through the member loop too.
        long long sincePoll = 0;
        for (std::size_t u = first; u < end; ++u) {
          cancel.poll(callingThread);
          // The unit number unpacks into channel, layer and row: with 3 layers of 4 rows, unit 17
          // is channel 1, layer 1 (17 % 12 / 4) and row 1.
          const int c = static_cast<int>(u / rowsPerChannel);
          const int o = static_cast<int>(u % rowsPerChannel / g.rowsPerLayer);
          const int m = static_cast<int>(u % g.rowsPerLayer);
          float* out = output + g.outputChannelStride * c + g.outputLayerStride * o + width * m;
          for (int x = 0; x < g.width; ++x) {
            float sum = 0.0f;
            MemberRun run;
            for (int outer = range.lo; outer < range.hi; ++outer) {
              const float* layer = input + g.inputChannelStride * c +
                                   g.inputLayerStride * mirrorLayers(o + outer);
              for (int middle = middles.lo; middle < middles.hi; ++middle) {
                // Counted before the membership test, so that offsets without a run also bring the
                // next poll closer.
                if (++sincePoll >= cancel.addendsPerPoll()) {
                  cancel.poll(callingThread);
                  sincePoll = 0;
                }
                if (!footprintRun(diameter, outer, middle, run)) continue;
                const float* row = layer + width * mirrorRows(m + middle);
                for (int dx = run.dxFirst; dx < run.dxFirst + run.length; ++dx)
                  sum += 1.0f - row[mirrorX(x + dx)];
                sincePoll += run.length;
              }
            }
            out[x] = sum;
          }
        }
      },
      &cancel);
}
