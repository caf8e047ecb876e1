// known_sums_check PLUGIN: loads a volumetric plug-in from any folder, as
// the host would, and calls it on a few cases whose sums are known by hand.
// The release test runs it on the plug-ins unpacked from the archives (the
// Windows ones under Wine). Exit status 0 when every case gives its sums.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "mex_plugin.h"
#include "mx_test_host.h"

namespace {

struct KnownSum {
  const char* what;
  int classId;
  std::vector<int> dims;
  std::vector<double> elements;  // in host order, converted to the class
  double diameter;
  std::vector<double> sums;      // one value: every element of the result
};

mxArray* makeArray(int classId, const std::vector<int>& dims, const std::vector<double>& values) {
  mxArray* array = mxTestCreateArray(classId, static_cast<int>(dims.size()), dims.data(), 0);
  const size_t count = mxTestElementCount(array);
  void* data = mxTestRealData(array);
  for (size_t i = 0; i < count; ++i) {
    const double v = values.size() == 1 ? values[0] : values[i];
    switch (classId) {
      case mxDOUBLE_CLASS: static_cast<double*>(data)[i] = v; break;
      case mxSINGLE_CLASS: static_cast<float*>(data)[i] = static_cast<float>(v); break;
      case mxUINT8_CLASS: static_cast<unsigned char*>(data)[i] = static_cast<unsigned char>(v); break;
    }
  }
  return array;
}

bool check(const MexPlugin& plugin, const KnownSum& c) {
  mxArray* image = makeArray(c.classId, c.dims, c.elements);
  mxArray* diameter = makeArray(mxDOUBLE_CLASS, {1, 1}, {c.diameter});
  mxArray* plhs[1] = {nullptr};
  const mxArray* prhs[2] = {image, diameter};
  plugin.call(1, plhs, 2, prhs);
  bool ok = plhs[0] != nullptr && mxTestElementCount(plhs[0]) == mxTestElementCount(image);
  if (ok) {
    const double* r = mxGetPr(plhs[0]);
    for (size_t i = 0; i < mxTestElementCount(plhs[0]); ++i) {
      const double expected = c.sums.size() == 1 ? c.sums[0] : c.sums[i];
      if (r[i] != expected) {
        std::printf("FAIL: %s: element %zu is %.17g, not %g\n", c.what, i + 1, r[i], expected);
        ok = false;
        break;
      }
    }
  } else {
    std::printf("FAIL: %s: no result of the input's size\n", c.what);
  }
  if (plhs[0]) mxTestDestroyArray(plhs[0]);
  mxTestDestroyArray(diameter);
  mxTestDestroyArray(image);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: known_sums_check PLUGIN\n");
    return 2;
  }
  // Diameter 3: 19 points (the pixel, 6 face and 12 edge neighbours); 9: 389.
  const std::vector<KnownSum> cases = {
      {"a zero, diameter 3", mxDOUBLE_CLASS, {1, 1}, {0}, 3, {19}},
      {"zeros(4, 5, 6, 'single'), diameter 9", mxSINGLE_CLASS, {4, 5, 6}, {0}, 9, {389}},
      {"ones(3, 4, 'uint8'), diameter 5", mxUINT8_CLASS, {3, 4}, {1}, 5, {0}},
      {"0.75 in a 2 x 3 x 2 double, diameter 3", mxDOUBLE_CLASS, {2, 3, 2}, {0.75}, 3, {4.75}},
      // One 1 at row 1, column 2 of a 2 x 2 x 2 volume, mirrored: by hand.
      {"a single 1 in 2 x 2 x 2 zeros, diameter 3", mxDOUBLE_CLASS, {2, 2, 2},
       {0, 0, 1, 0, 0, 0, 0, 0}, 3, {17, 15, 18, 17, 15, 19, 17, 15}},
  };
  try {
    const MexPlugin plugin(argv[1]);
    int failed = 0;
    for (const KnownSum& c : cases) failed += check(plugin, c) ? 0 : 1;
    std::printf("%s: %zu known sums, %d wrong\n", argv[1], cases.size(), failed);
    return failed == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::printf("FAIL: %s\n", e.what());
    return 1;
  }
}
