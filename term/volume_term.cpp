#include "volume_term.h"

#include <algorithm>
#include <cstddef>

#include "footprint.h"
#include "image_allocation.h"
#include "layer_term.h"
#include "member_runs.h"

CImg<float> volumeBallTerm(const CImg<float>& input, int diameter) {
  return volumeBallTerm(input, diameter, KernelOptions());
}

CImg<float> volumeBallTerm(const CImg<float>& input, int diameter, const KernelOptions& options) {
  requireSupportedDiameter(diameter);
  const int W = input.width(), H = input.height(), D = input.depth(), C = input.spectrum();
  CImg<float> result = allocateImage(W, H, D, C);
  if (result.is_empty()) return result;

  const std::vector<MemberRun> runs = ballRuns(diameter);
  if (runs.empty()) {
    std::fill_n(result.data(), result.size(), 0.0f);
    return result;
  }
  // Layers are slices, their rows the lines of the slice.
  const std::size_t slice = static_cast<std::size_t>(W) * H, channel = slice * D;
  const LayerGeometry geometry{W, H, D, C, slice, channel, slice, channel};
  layerTerm(input.data(), result.data(), geometry, runs, options);
  return result;
}
