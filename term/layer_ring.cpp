#include "layer_ring.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OSMERIC_SSE2_SCAN 1
#endif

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
  std::size_t j = 0;
#if OSMERIC_SSE2_SCAN
  // Four running sums at a time: two shifted adds, then the carry.
  __m128i carry = _mm_setzero_si128();
  for (; j + 4 <= rowLength; j += 4) {
    __m128i v = _mm_cvttps_epi32(_mm_loadu_ps(terms + j));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + j + 1), v);
    carry = _mm_shuffle_epi32(v, 0xFF);
  }
  sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(carry));
#endif
  for (; j < rowLength; ++j) {
    const float term = terms[j];
    // The guard only keeps the conversion defined for inputs that do not qualify.
    const bool exact = term >= -16777216.0f && term <= 16777216.0f;
    sum += static_cast<std::uint32_t>(exact ? static_cast<std::int32_t>(term) : 0);
    sums[j + 1] = sum;
  }
  sums[0] = 0;
}
