#include "plane_term.h"

#include <algorithm>
#include <cstddef>

#include "footprint.h"
#include "image_allocation.h"
#include "layer_term.h"
#include "member_runs.h"

CImg<float> planeDiscTerm(const CImg<float>& input, int diameter) {
  return planeDiscTerm(input, diameter, KernelOptions());
}

CImg<float> planeDiscTerm(const CImg<float>& input, int diameter, const KernelOptions& options) {
  requireSupportedDiameter(diameter);
  const int W = input.width(), H = input.height(), D = input.depth(), C = input.spectrum();
  // Without a first slice there is nothing to read: the empty result.
  if (D == 0) return CImg<float>();
  CImg<float> result = allocateImage(W, H, C, 1);
  if (result.is_empty()) return result;

  const std::vector<MemberRun> runs = discRuns(diameter);
  if (runs.empty()) {
    std::fill_n(result.data(), result.size(), 0.0f);
    return result;
  }
  // Every line is a layer of one row. The input's channel stride counts all
  // D slices; only slice 0 is read.
  const std::size_t plane = static_cast<std::size_t>(W) * H;
  const LayerGeometry geometry{W, 1, H, C, static_cast<std::size_t>(W), plane * D,
                               static_cast<std::size_t>(W), plane};
  layerTerm(input.data(), result.data(), geometry, runs, options);
  return result;
}
