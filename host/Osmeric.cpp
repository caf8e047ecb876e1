// The gateway: R = Osmeric(I, D). Import both arguments, take the diameter
// from the first element of D, run the deliverable's kernel, export.
#include "../term/footprint.h"
#include "../term/plane_term.h"
#include "../term/volume_term.h"
#include "mx_binding.h"

// The deliverable's variant, fixed when it is built.
#if OSMERIC_PLANAR
static constexpr bool kImagePagesAreChannels = true;
static CImg<float> regularisationTerm(const CImg<float>& input, int diameter) {
  return planeDiscTerm(input, diameter);
}
#else
static constexpr bool kImagePagesAreChannels = false;
static CImg<float> regularisationTerm(const CImg<float>& input, int diameter) {
  return volumeBallTerm(input, diameter);
}
#endif

// Whether exceptions stop at mexFunction. In the Windows deliverable they
// must: one leaving a DLL with its own static runtime cannot be caught by the
// host, whose process is terminated. The image library's line on standard
// error is then the report, and plhs[0] stays unwritten.
#ifndef OSMERIC_CATCH_AT_GATEWAY
#define OSMERIC_CATCH_AT_GATEWAY 0
#endif

namespace {
enum { IN_IMAGE = 0, IN_DIAMETER, IN_END };
enum { OUT_TERM = 0 };

[[noreturn]] void refuseCall() {
  throw CImgArgumentException(
      "Osmeric: expected R = Osmeric(I, D), with an image I and a diameter D whose first "
      "element is a logical or numeric value.");
}

void computeTerm(mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < IN_END) refuseCall();
  const CImg<float> input = importHostArray(prhs[IN_IMAGE], kImagePagesAreChannels);
  const CImg<float> parameter = importHostArray(prhs[IN_DIAMETER], true);
  if (parameter.is_empty()) refuseCall();
  const int diameter = diameterFromNumber(parameter(0));
  const CImg<float> result = regularisationTerm(input, diameter);
  plhs[OUT_TERM] = makeMatlabArrayFromImage(result);
  // result, parameter and input are released here, newest first
}
}  // namespace

extern "C" OSMERIC_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
  (void)nlhs;  // the result is stored even when none was asked for
#if OSMERIC_CATCH_AT_GATEWAY
  // Caught outside computeTerm, so that its images are released first.
  try {
    computeTerm(plhs, nrhs, prhs);
  } catch (...) {
  }
#else
  computeTerm(plhs, nrhs, prhs);
#endif
}
