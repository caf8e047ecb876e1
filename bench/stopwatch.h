#pragma once
// What every benchmark times with: one stopwatch and the median of a run's
// times.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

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
