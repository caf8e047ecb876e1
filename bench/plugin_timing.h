#pragma once
// What the benchmarks that load the built plug-ins share: a plug-in's calls
// timed as the host makes them (and the stopwatch they are timed with).
#include <vector>

#include "mex_plugin.h"
#include "mx_test_host.h"
#include "stopwatch.h"

// Median seconds of `calls` calls after one to warm up; each result replaces
// the one before in *result, which the caller destroys.
inline double timeCalls(const MexPlugin& plugin, const mxArray* prhs[2], int calls,
                        mxArray** result) {
  std::vector<double> seconds;
  for (int i = 0; i <= calls; ++i) {
    mxArray* plhs[1] = {nullptr};
    const double s = secondsOf([&] { plugin.call(1, plhs, 2, prhs); });
    if (i > 0) seconds.push_back(s);
    if (*result) mxTestDestroyArray(*result);
    *result = plhs[0];
  }
  return median(seconds);
}
