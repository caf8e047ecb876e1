#pragma once
// The host arrays the call benchmarks hand the plug-in: a diameter and a
// single-precision image of fixed random values in [0, 1); and the large
// cases that the ceiling and the timeline both measure.
#include <cstddef>
#include <random>
#include <vector>

#include "mx_test_host.h"

inline mxArray* doubleScalar(double value) {
  const int dims[] = {1, 1};
  mxArray* a = mxTestCreateArray(mxDOUBLE_CLASS, 2, dims, 0);
  *mxGetPr(a) = value;
  return a;
}

inline mxArray* randomImage(const std::vector<int>& dims) {
  mxArray* a = mxTestCreateArray(mxSINGLE_CLASS, static_cast<int>(dims.size()), dims.data(), 0);
  float* v = static_cast<float*>(mxTestRealData(a));
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (std::size_t i = 0, n = mxTestElementCount(a); i < n; ++i) v[i] = unit(random);
  return a;
}

// One case of the whole-call benchmarks.
struct CallCase {
  const char* name;
  bool planar;
  std::vector<int> dims;  // host order: rows, columns, pages
  double diameter;
};

inline std::vector<CallCase> largeCallCases() {
  return {
      {"volume 192^3, D = 15", false, {192, 192, 192}, 15},
      {"volume 192x192x160, D = 9", false, {192, 192, 160}, 9},
      {"volume 128^3, D = 15", false, {128, 128, 128}, 15},
      {"volume 256^3, D = 9", false, {256, 256, 256}, 9},
      {"volume 256^3, D = 15", false, {256, 256, 256}, 15},
      {"plane 4096^2, D = 15", true, {4096, 4096}, 15},
  };
}
