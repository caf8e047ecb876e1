/*
 * Adds one minus the input value over each pixel's footprint, channel by channel, layer by layer
 * and row by row. Mirror tables built up front turn positions past an edge into valid ones, and
 * footprintRun supplies the members of each line as one run along x. With a diameter of zero or
 * less the offset loops take no step, so the sums are zero.
 */
#include "direct_term.h"

#include <algorithm>
#include <cstddef>

#include "footprint.h"
#include "mirror_table.h"

void directTerm(const float* input, float* output, const LayerGeometry& g, Footprint footprint,
                int diameter, CancellationPoll& cancel) {
  const OffsetRange range = footprintBounds(diameter);
  const OffsetRange middles = middleOffsetRange(footprint, diameter);
  // Every offset of the range is looked up, members or not.
  const int reach = std::max(-range.lo, range.hi - 1);
  const MirrorTable mirrorX(g.width, reach), mirrorRows(g.rowsPerLayer, reach),
      mirrorLayers(g.layers, reach);
  // Widened before it is multiplied by a row number, so that the product is not formed in int.
  const std::size_t width = static_cast<std::size_t>(g.width);
  // One pixel of a large ball takes hours, so the count of work since the
  // last poll runs through the member loop too.
  long long sincePoll = 0;
  for (int c = 0; c < g.channels; ++c)
    for (int o = 0; o < g.layers; ++o)
      for (int m = 0; m < g.rowsPerLayer; ++m) {
        cancel.poll(true);
        float* out = output + g.outputChannelStride * c + g.outputLayerStride * o + width * m;
        for (int x = 0; x < g.width; ++x) {
          float sum = 0.0f;
          MemberRun run;
          for (int outer = range.lo; outer < range.hi; ++outer) {
            const float* layer = input + g.inputChannelStride * c +
                                 g.inputLayerStride * mirrorLayers(o + outer);
            for (int middle = middles.lo; middle < middles.hi; ++middle) {
              if (++sincePoll >= cancel.termsPerPoll()) {
                cancel.poll(true);
                sincePoll = 0;
              }
              if (!footprintRun(diameter, outer, middle, run)) continue;
              const float* row = layer + width * mirrorRows(m + middle);
              for (int dx = run.dxFirst; dx < run.dxFirst + run.length; ++dx)
                sum += 1.0f - row[mirrorX(x + dx)];
              sincePoll += run.length;
            }
          }
          // The output must not overlap the input, since pixels still to come may read this
          // position as a neighbour.
          out[x] = sum;
        }
      }
}
