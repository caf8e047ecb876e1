// The whole call against scipy: times the built plug-in as the host calls
// it, on an image read from a raw file, for scripts/bench-scipy.sh:
//
//   osmeric_time PLUGIN IMAGE.f32 ROWS COLUMNS PAGES DIAMETER CALLS RESULT.f64
//
// IMAGE.f32 holds single-precision elements in the host's column order. It
// prints the median seconds of CALLS calls after one more to warm up, and
// writes the last result.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "heap_reuse.h"
#include "mex_plugin.h"
#include "mx_test_host.h"
#include "plugin_timing.h"

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr, "usage: %s PLUGIN IMAGE.f32 ROWS COLUMNS PAGES DIAMETER CALLS RESULT.f64\n",
                 argv[0]);
    return 2;
  }
  reuseFreedBuffers(1 << 30);
  const int dims[] = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
  const double diameter = std::atof(argv[6]);
  const int calls = std::max(1, std::atoi(argv[7]));

  mxArray* image = mxTestCreateArray(mxSINGLE_CLASS, 3, dims, 0);
  const int scalar[] = {1, 1};
  mxArray* diameterArg = mxTestCreateArray(mxDOUBLE_CLASS, 2, scalar, 0);
  if (!image || !diameterArg) return 1;
  *mxGetPr(diameterArg) = diameter;
  const size_t count = mxTestElementCount(image);
  FILE* in = std::fopen(argv[2], "rb");
  if (!in || std::fread(mxTestRealData(image), sizeof(float), count, in) != count) {
    std::fprintf(stderr, "cannot read %zu floats from %s\n", count, argv[2]);
    return 1;
  }
  std::fclose(in);

  const MexPlugin plugin(argv[1]);
  // Windows: the plug-in's buffers and the test host's arrays, as above.
  const std::string path = argv[1];
  reuseFreedBuffersOf(path.substr(path.find_last_of("/\\") + 1).c_str());
  reuseFreedBuffersOf("libmx.dll");
  const mxArray* prhs[2] = {image, diameterArg};
  mxArray* last = nullptr;
  std::printf("%.9f\n", timeCalls(plugin, prhs, calls, &last));

  FILE* out = std::fopen(argv[8], "wb");
  const size_t results = mxTestElementCount(last);
  if (!out || std::fwrite(mxGetPr(last), sizeof(double), results, out) != results) return 1;
  std::fclose(out);
  mxTestDestroyArray(last);
  mxTestDestroyArray(diameterArg);
  mxTestDestroyArray(image);
  return 0;
}
