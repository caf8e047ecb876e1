#pragma once
// One call R = Osmeric(I, D), the same in every gateway: import both
// arguments, take the diameter from the first element of D, run the
// variant's kernel, export. Import and export belong to the host binding,
// whose array handle type is a template parameter.
#include "term/cimg_config.h"
#include "term/footprint.h"
#include "term/plane_term.h"
#include "term/volume_term.h"

// The gateway's argument and result slots.
namespace osmeric_slot {
enum Argument { IN_IMAGE = 0, IN_DIAMETER, IN_END };
enum Result { OUT_TERM = 0 };
}  // namespace osmeric_slot

[[noreturn]] inline void refuseOsmericCall() {
  throw CImgArgumentException(
      "Osmeric: expected R = Osmeric(I, D), with an image I and a diameter D whose first "
      "element is a logical or numeric value.");
}

// With kPlanar the pages of a three-dimensional I are channels, each summed
// over a disc; otherwise they are slices of one volume, summed over a ball.
template <bool kPlanar>
CImg<float> variantTerm(const CImg<float>& input, int diameter, const CallPlan& plan) {
  if constexpr (kPlanar)
    return planeDiscTerm(input, diameter, plan);
  else
    return volumeBallTerm(input, diameter, plan);
}

// The images are locals: they are released newest first, also when an
// exception passes, but for the input image, which goes as soon as the
// kernel has read it. One plan serves every step of the call.
template <bool kPlanar, typename HostArray, typename Import, typename Export>
void osmericCall(HostArray* plhs[], int nrhs, const HostArray* prhs[], Import importArray,
                 Export exportImage) {
  using namespace osmeric_slot;
  if (nrhs < IN_END) refuseOsmericCall();
  const CallPlan plan = planCall(KernelOptions());
  CImg<float> input = importArray(prhs[IN_IMAGE], kPlanar, plan);
  const CImg<float> parameter = importArray(prhs[IN_DIAMETER], true, plan);
  if (parameter.is_empty()) refuseOsmericCall();
  const int diameter = diameterFromNumber(parameter(0));
  const CImg<float> result = variantTerm<kPlanar>(input, diameter, plan);
  // Needed no more once the kernel is done: released before the host array
  // is made, so that a call holds at most the result image and that array.
  input.assign();
  plhs[OUT_TERM] = exportImage(result, plan);
}
