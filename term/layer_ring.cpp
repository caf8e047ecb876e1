/*
 * Fills the padded rows the kernels sum over and maps memory for the rings. One row form holds the
 * terms 1 - v, the other their running sums, where a run's total is the difference of two entries;
 * both extend the line at each end through the mirror table. A mapping is one block cut at a
 * page-rounded stride.
 */
#include "layer_ring.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OSMERIC_SSE2_SCAN 1
#endif

void padAddendRow(const float* source, int width, int reach, const MirrorTable& mirrorX,
                float* row, std::size_t rowLength, AddendsOf addendsOf) {
  for (int j = 0; j < reach; ++j) row[j] = 1.0f - source[mirrorX(j - reach)];
  float* interior = row + reach;
  addendsOf(source, static_cast<std::size_t>(width), interior);
  for (int j = 0; j < reach; ++j) interior[width + j] = 1.0f - source[mirrorX(width + j)];
  // Entries past the right padding are zero, so a kernel working in whole quanta adds nothing from
  // them.
  std::fill(interior + width + reach, row + rowLength, 0.0f);
}

void prefixAddendRow(const float* source, int width, int reach, const MirrorTable& mirrorX,
                   std::uint32_t* sums, std::size_t rowLength) {
  // Unsigned, so negative terms wrap modulo 2^32 and the difference of two entries still comes out
  // right.
  std::uint32_t sum = 0;
  std::size_t j = 0;
  sums[0] = 0;
  const auto add = [&](float term) {
    // The guard only keeps the conversion defined for inputs that do not qualify.
    const bool exact = term >= -16777216.0f && term <= 16777216.0f;
    sum += static_cast<std::uint32_t>(exact ? static_cast<std::int32_t>(term) : 0);
    sums[++j] = sum;
  };
  for (int p = -reach; p < 0; ++p) add(1.0f - source[mirrorX(p)]);
  int x = 0;
#if OSMERIC_SSE2_SCAN
  // Four running sums at a time: two shifted adds, then the carry.
  __m128i carry = _mm_set1_epi32(static_cast<int>(sum));
  const __m128 one = _mm_set1_ps(1.0f);
  for (; x + 4 <= width; x += 4, j += 4) {
    __m128i v = _mm_cvttps_epi32(_mm_sub_ps(one, _mm_loadu_ps(source + x)));
    // Terms 1, 0, 1, 1 become 1, 1, 1, 2 here and 1, 1, 2, 3 after the next shift; a carry of 5
    // makes them 6, 6, 7, 8, and the 8 is the next carry.
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + j + 1), v);
    carry = _mm_shuffle_epi32(v, 0xFF);
  }
  sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(carry));
#endif
  for (; x < width; ++x) add(1.0f - source[x]);
  for (int p = width; p < width + reach; ++p) add(1.0f - source[mirrorX(p)]);
  std::fill(sums + j + 1, sums + rowLength + 1, sum);
}

RingMapping::RingMapping(std::size_t bytes, std::size_t rings, RingRowsSource source) {
#if defined(__linux__)
  // Rings one after another, each on a page of its own.
  constexpr std::size_t kPage = 4096;
  stride_ = (bytes + kPage - 1) / kPage * kPage;
  if (source != RingRowsSource::OwnMappingFromAMegabyte || stride_ * rings < kMappedRingBytes) {
    stride_ = 0;
    return;
  }
  // One huge page more, so that the rings can start on a boundary.
  const std::size_t pages = (stride_ * rings + kRingPageBytes - 1) / kRingPageBytes * kRingPageBytes;
  mappedBytes_ = pages + kRingPageBytes;
  mapped_ = mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped_ == MAP_FAILED) {
    mapped_ = nullptr;
    throw std::bad_alloc();
  }
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mapped_);
  // The outer remainder makes the skip 0 when the mapping is already aligned. The skip stays below
  // the extra huge page, so `pages` bytes still fit after it.
  first_ = static_cast<char*>(mapped_) + (kRingPageBytes - at % kRingPageBytes) % kRingPageBytes;
#if defined(MADV_HUGEPAGE)
  madvise(first_, pages, MADV_HUGEPAGE);  // advice only: 4 KiB pages work the same
#endif
#else
  (void)bytes, (void)rings, (void)source;
#endif
}

RingMapping::~RingMapping() {
#if defined(__linux__)
  // Unmapping takes the address mmap gave, not the aligned start.
  if (mapped_) munmap(mapped_, mappedBytes_);
#endif
}
