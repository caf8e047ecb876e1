// The gateway: R = Osmeric(I, D). Import both arguments, take the diameter
// from the first element of D, run the deliverable's kernel, export.
#include "mex_call.h"

// The deliverable's variant, fixed when it is built.
static constexpr bool kPlanar = OSMERIC_PLANAR != 0;

// Whether exceptions stop at mexFunction, also fixed per deliverable. In the
// Windows one they must: an exception leaving a DLL with its own static
// runtime cannot be caught by the host, whose process is terminated. The
// image library's line on standard error is then the report, and plhs[0]
// stays unwritten.
#ifndef OSMERIC_CATCH_AT_GATEWAY
#define OSMERIC_CATCH_AT_GATEWAY 0
#endif

// Name and signature fixed by the plug-in's interface: the host's entry point.
extern "C" OSMERIC_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
  (void)nlhs;  // the result is stored even when none was asked for
  const auto call = [&] {
    osmericMexCall<kPlanar>(plhs, nrhs, prhs);
  };
#if OSMERIC_CATCH_AT_GATEWAY
  // Caught outside the call, so that its images are released first.
  try {
    call();
  } catch (...) {
  }
#else
  call();
#endif
}
