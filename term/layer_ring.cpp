#include "layer_ring.h"

#include <algorithm>

void padTermRow(const float* source, int width, int reach, const MirrorTable& mirrorX,
                float* row, std::size_t rowLength) {
  for (int j = 0; j < reach; ++j) row[j] = 1.0f - source[mirrorX(j - reach)];
  float* interior = row + reach;
  for (int x = 0; x < width; ++x) interior[x] = 1.0f - source[x];
  for (int j = 0; j < reach; ++j) interior[width + j] = 1.0f - source[mirrorX(width + j)];
  std::fill(interior + width + reach, row + rowLength, 0.0f);
}

void prefixTermRow(const float* source, int width, int reach, const MirrorTable& mirrorX,
                   std::uint32_t* sums, std::size_t rowLength) {
  std::uint32_t sum = 0;
  std::size_t j = 0;
  sums[j++] = 0;
  const auto add = [&](float term) {
    // The guard only keeps the conversion defined for inputs that do not qualify.
    const bool exact = term >= -16777216.0f && term <= 16777216.0f;
    sum += static_cast<std::uint32_t>(exact ? static_cast<std::int32_t>(term) : 0);
    sums[j++] = sum;
  };
  for (int p = -reach; p < 0; ++p) add(1.0f - source[mirrorX(p)]);
  for (int x = 0; x < width; ++x) add(1.0f - source[x]);
  for (int p = width; p < width + reach; ++p) add(1.0f - source[mirrorX(p)]);
  std::fill(sums + j, sums + rowLength + 1, sum);
}
