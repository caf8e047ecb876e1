#include "plane_term.h"

#include <cstddef>

#include "footprint.h"
#include "image_allocation.h"
#include "cancellation.h"
#include "footprint_sums.h"
#include "kernel_plan.h"

CImg<float> planeDiscTerm(const CImg<float>& input, int diameter) {
  return planeDiscTerm(input, diameter, KernelOptions());
}

CImg<float> planeDiscTerm(const CImg<float>& input, int diameter, const KernelOptions& options) {
  return planeDiscTerm(input, diameter, planCall(options));
}

CImg<float> planeDiscTerm(const CImg<float>& input, int diameter, const CallPlan& plan) {
  requireSupportedDiameter(diameter);
  const int W = input.width(), H = input.height(), D = input.depth(), C = input.spectrum();
  // Without a first slice there is nothing to read: the empty result.
  if (D == 0) return CImg<float>();
  CImg<float> result = allocateImage(W, H, C, 1, plan);
  planeDiscTermInto(input, diameter, plan, result);
  return result;
}

void planeDiscTermInto(const CImg<float>& input, int diameter, const CallPlan& plan,
                       CImg<float>& result) {
  requireSupportedDiameter(diameter);
  if (result.is_empty()) return;
  const int W = input.width(), H = input.height(), D = input.depth(), C = input.spectrum();

  // Every line is a layer of one row. The input's channel stride counts all
  // D slices; only slice 0 is read.
  const std::size_t plane = static_cast<std::size_t>(W) * H;
  const LayerGeometry geometry{W, 1, H, C, static_cast<std::size_t>(W), plane * D,
                               static_cast<std::size_t>(W), plane};
  CancellationPoll cancel(plan.cancellation);
  const KernelPlan kernel =
      planKernel(input.data(), geometry, Footprint::Disc, diameter, plan, cancel);
  sumOverFootprint(kernel, input.data(), result.data(), cancel);
}
