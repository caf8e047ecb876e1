// The gateway: R = Osmeric(I, D). Import both arguments, take the diameter
// from the first element of D, run the deliverable's kernel, export.
#include "mx_binding.h"
#include "osmeric_call.h"

// The deliverable's variant, fixed when it is built.
static constexpr bool kPlanar = OSMERIC_PLANAR != 0;

extern "C" OSMERIC_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
  (void)nlhs;  // the result is stored even when none was asked for
  osmericCall<kPlanar>(plhs, nrhs, prhs, importHostArray, makeMatlabArrayFromImage);
}
