#pragma once
// The host arrays the call benchmarks hand the plug-in: a diameter and a
// single-precision image of fixed random values in [0, 1).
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
