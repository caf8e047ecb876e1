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
                   float* terms, std::uint32_t* sums, std::size_t rowLength) {
  padTermRow(source, width, reach, mirrorX, terms, rowLength);
  std::uint32_t sum = 0;
  for (std::size_t j = 0; j < rowLength; ++j) {
    const float term = terms[j];
    // The guard only keeps the conversion defined for inputs that do not qualify.
    const bool exact = term >= -16777216.0f && term <= 16777216.0f;
    sum += static_cast<std::uint32_t>(exact ? static_cast<std::int32_t>(term) : 0);
    sums[j + 1] = sum;
  }
  sums[0] = 0;
}
