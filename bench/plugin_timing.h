#pragma once
// What the benchmarks that load the built plug-ins share: one stopwatch, the
// median of a run's times, and a plug-in's calls timed as the host makes them.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "mex_plugin.h"
#include "mx_test_host.h"

// Seconds that `work` took.
inline double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The upper of the two middle values for an even count.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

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
