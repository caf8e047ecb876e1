// The address space a plug-in's calls leave behind (Linux): the question
// whether the parallel build's threads fit under a cap on it.
//
//   osmeric_address_space PLUGIN [CALLS [DIAMETER]]
//
// Calls PLUGIN CALLS times (default 10) on a 1024x1024x16 single image and
// prints VmSize and VmPeak of this process before the first call, after it
// and after the last, with its thread count. Run it on the default build,
// or on the parallel build with OSMERIC_NUM_THREADS=1, for the figure of one
// thread, and on the parallel build for that of its threads.
#include <cstdio>
#include <cstdlib>
#include <random>

#include "mex_plugin.h"
#include "mx_test_host.h"
#include "tests/process_status.h"

namespace {

void report(const char* when) {
  const AddressSpace space = addressSpaceOfThisProcess();
  std::printf("%-18s VmSize %8lld KiB  VmPeak %8lld KiB  threads %d\n", when, space.sizeKiB,
              space.peakKiB, threadsOfThisProcess());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PLUGIN [CALLS [DIAMETER]]\n", argv[0]);
    return 2;
  }
  const int calls = argc > 2 ? std::atoi(argv[2]) : 10;
  const double diameter = argc > 3 ? std::atof(argv[3]) : 9;
  const int dims[] = {1024, 1024, 16};
  mxArray* image = mxTestCreateArray(mxSINGLE_CLASS, 3, dims, 0);
  float* v = static_cast<float*>(mxTestRealData(image));
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (std::size_t i = 0, n = mxTestElementCount(image); i < n; ++i) v[i] = unit(random);
  const int one[] = {1, 1};
  mxArray* d = mxTestCreateArray(mxDOUBLE_CLASS, 2, one, 0);
  *mxGetPr(d) = diameter;
  const mxArray* prhs[2] = {image, d};
  {
    const MexPlugin plugin(argv[1]);
    report("loaded");
    for (int call = 1; call <= calls; ++call) {
      mxArray* plhs[1] = {nullptr};
      plugin.call(1, plhs, 2, prhs);
      mxTestDestroyArray(plhs[0]);
      if (call == 1) report("after call 1");
      if (call == calls && calls > 1) {
        char when[32];
        std::snprintf(when, sizeof when, "after call %d", calls);
        report(when);
      }
    }
  }
  mxTestDestroyArray(d);
  mxTestDestroyArray(image);
  return 0;
}
