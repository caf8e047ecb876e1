#pragma once
// The row kernels over a small set of vector operations `Ops`, included once
// per instruction set. Everything here has internal linkage, so code built
// for one instruction set can never stand in for another's.
//
// Each pixel's sum is still formed in its own order of visit, one rounding
// per term: a vector lane is one pixel, and a segment adds its terms in dx
// order. Only the pixels are interleaved.
#include <cstddef>
#include <cstdint>

#include "row_accumulation.h"

#if defined(__GNUC__)
#define OSMERIC_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define OSMERIC_ALWAYS_INLINE inline
#endif

namespace {

template <class Ops, int V, unsigned Rows>
OSMERIC_ALWAYS_INLINE void addTerms(typename Ops::F (&sum)[kRowsInFlight][V], const float* p,
                                    int length) {
  constexpr int N = Ops::kWidth;
  constexpr bool shared = (Rows & (Rows - 1)) != 0;
  for (int i = 0; i < length; ++i, ++p) {
    typename Ops::F term[V];
    for (int v = 0; v < V; ++v) {
      term[v] = Ops::load(p + v * N);
      // Left alone, the compiler folds the load into each row's add and
      // reads the same vector once per row.
      if (shared) Ops::keepInRegister(term[v]);
    }
    for (int k = 0; k < kRowsInFlight; ++k) {
      if (!((Rows >> k) & 1u)) continue;
      for (int v = 0; v < V; ++v)
        // Half the sums go through the fused unit with multiplier 1, which
        // rounds exactly as the plain addition does.
        sum[k][v] = ((k * V + v) & 1) ? Ops::addFused(sum[k][v], term[v])
                                      : Ops::add(sum[k][v], term[v]);
    }
  }
}

template <class Ops, int V>
void addSegmentsWith(const RowSegment* segments, std::size_t count, std::size_t blocks,
                     float* rows, std::size_t rowStride) {
  constexpr int N = Ops::kWidth;
  constexpr int sub = N * V;
  static_assert(kBlockWidth % sub == 0, "a block is a whole number of register blocks");
  static_assert(kRowsInFlight <= 4, "the row sets below go up to four rows");
  const std::size_t parts = blocks * (kBlockWidth / sub);
  for (std::size_t part = 0; part < parts; ++part) {
    const std::size_t x = part * sub;
    typename Ops::F sum[kRowsInFlight][V];
    for (int k = 0; k < kRowsInFlight; ++k)
      for (int v = 0; v < V; ++v) sum[k][v] = Ops::zero();
    for (std::size_t s = 0; s < count; ++s) {
      const float* p = segments[s].source + x;
      const int length = segments[s].length;
      switch (segments[s].rows) {
#define OSMERIC_ROWS_CASE(r) \
  case r:                    \
    if constexpr ((r) < (1u << kRowsInFlight)) addTerms<Ops, V, (r)>(sum, p, length); \
    break;
        OSMERIC_ROWS_CASE(1) OSMERIC_ROWS_CASE(2) OSMERIC_ROWS_CASE(3) OSMERIC_ROWS_CASE(4)
        OSMERIC_ROWS_CASE(5) OSMERIC_ROWS_CASE(6) OSMERIC_ROWS_CASE(7) OSMERIC_ROWS_CASE(8)
        OSMERIC_ROWS_CASE(9) OSMERIC_ROWS_CASE(10) OSMERIC_ROWS_CASE(11) OSMERIC_ROWS_CASE(12)
        OSMERIC_ROWS_CASE(13) OSMERIC_ROWS_CASE(14) OSMERIC_ROWS_CASE(15)
#undef OSMERIC_ROWS_CASE
        default:
          break;
      }
    }
    for (int k = 0; k < kRowsInFlight; ++k)
      for (int v = 0; v < V; ++v) Ops::store(rows + k * rowStride + x + v * N, sum[k][v]);
  }
}

template <class Ops, int V>
void addPrefixRunsWith(const PrefixRun* runs, std::size_t count, std::size_t blocks,
                       float* row) {
  constexpr int N = Ops::kWidth;
  constexpr int sub = N * V;
  static_assert(kBlockWidth % sub == 0, "a block is a whole number of register blocks");
  const std::size_t parts = blocks * (kBlockWidth / sub);
  for (std::size_t part = 0; part < parts; ++part) {
    const std::size_t x = part * sub;
    typename Ops::I sum[V];
    for (int v = 0; v < V; ++v) sum[v] = Ops::zeroInt();
    for (std::size_t r = 0; r < count; ++r) {
      const std::uint32_t* high = runs[r].high + x;
      const std::uint32_t* low = runs[r].low + x;
      for (int v = 0; v < V; ++v)
        sum[v] = Ops::addInt(sum[v], Ops::subInt(Ops::loadInt(high + v * N),
                                                 Ops::loadInt(low + v * N)));
    }
    for (int v = 0; v < V; ++v) Ops::store(row + x + v * N, Ops::toFloat(sum[v]));
  }
}

template <class Ops>
bool termsAreIntegersWith(const float* values, std::size_t count, float limit) {
  constexpr int N = Ops::kWidth;
  constexpr std::size_t chunk = 4 * N;
  std::size_t i = 0;
  for (; i + chunk <= count; i += chunk) {
    bool ok = true;
    for (int v = 0; v < 4; ++v) ok &= Ops::integralWithin(values + i + v * N, limit);
    if (!ok) return false;
  }
  for (; i < count; ++i)
    if (!Ops::integralWithinOne(values[i], limit)) return false;
  return true;
}

// The scalar side every instruction set shares for the tail of a pass.
struct ScalarTerm {
  static bool integralWithinOne(float value, float limit) {
    const float term = 1.0f - value;
    const float magnitude = term < 0.0f ? -term : term;
    if (!(magnitude <= limit)) return false;  // also NaN
    return static_cast<float>(static_cast<std::int32_t>(term)) == term;
  }
};

}  // namespace

#define OSMERIC_DEFINE_ROW_KERNELS(isa, Ops, V)                                             \
  namespace isa {                                                                           \
  void addSegments(const RowSegment* segments, std::size_t count, std::size_t blocks,       \
                   float* rows, std::size_t rowStride) {                                    \
    addSegmentsWith<Ops, V>(segments, count, blocks, rows, rowStride);                      \
  }                                                                                         \
  void addPrefixRuns(const PrefixRun* runs, std::size_t count, std::size_t blocks,          \
                     float* row) {                                                          \
    addPrefixRunsWith<Ops, V>(runs, count, blocks, row);                                    \
  }                                                                                         \
  bool termsAreIntegers(const float* values, std::size_t count, float limit) {              \
    return termsAreIntegersWith<Ops>(values, count, limit);                                 \
  }                                                                                         \
  }
