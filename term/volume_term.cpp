/*
 * Sums over the ball footprint for a whole image, each overload filling in what its caller left
 * out until a call plan exists. The last one then allocates the result, plans the kernel and runs
 * it.
 */
#include "volume_term.h"

#include <cstddef>

#include "footprint.h"
#include "image_allocation.h"
#include "cancellation.h"
#include "footprint_sums.h"
#include "kernel_plan.h"

CImg<float> volumeBallTerm(const CImg<float>& input, int diameter) {
  return volumeBallTerm(input, diameter, KernelOptions());
}

CImg<float> volumeBallTerm(const CImg<float>& input, int diameter, const KernelOptions& options) {
  return volumeBallTerm(input, diameter, planCall(options));
}

CImg<float> volumeBallTerm(const CImg<float>& input, int diameter, const CallPlan& plan) {
  // Comes before the allocation, so the diameter is checked for an empty image too.
  requireSupportedDiameter(diameter);
  const int W = input.width(), H = input.height(), D = input.depth(), C = input.spectrum();
  CImg<float> result = allocateImage(W, H, D, C, plan);
  if (result.is_empty()) return result;

  // Layers are slices, their rows the lines of the slice.
  const std::size_t slice = static_cast<std::size_t>(W) * H, channel = slice * D;
  // The strides are std::size_t because they can outgrow int: 2048 x 2048 x 1024 gives a channel
  // of 2^32 elements.
  const LayerGeometry geometry{W, H, D, C, slice, channel, slice, channel};
  CancellationPoll cancel(plan.cancellation);
  // Planning and summing share one cancellation poll.
  const KernelPlan kernel =
      planKernel(input.data(), geometry, Footprint::Ball, diameter, plan, cancel);
  sumOverFootprint(kernel, input.data(), result.data(), cancel);
  return result;
}
