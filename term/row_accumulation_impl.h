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
#include <type_traits>
#include <utility>

#include "row_accumulation.h"
#include "small_footprints.h"

#if defined(__GNUC__)
#define OSMERIC_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define OSMERIC_ALWAYS_INLINE inline
#endif

namespace {

// The last vectors of a row, fewer than a block, as one narrower block.
template <int U, class Block>
OSMERIC_ALWAYS_INLINE void tailBlock(int vectors, std::size_t x, Block& block) {
  if (vectors == U) return block(std::integral_constant<int, U>(), x);
  if constexpr (U > 1) tailBlock<U - 1>(vectors, x, block);
}

// block(vectors, x) over a row of `pixels`, a multiple of N: blocks of V
// vectors of N pixels, then one narrower block for what remains.
template <int N, int V, class Block>
OSMERIC_ALWAYS_INLINE void forEachBlock(std::size_t pixels, Block block) {
  std::size_t x = 0;
  for (; x + N * V <= pixels; x += N * V) block(std::integral_constant<int, V>(), x);
  if constexpr (V > 1)
    if (x < pixels) tailBlock<V - 1>(static_cast<int>((pixels - x) / N), x, block);
}

template <class Ops, int K, int V, unsigned Rows>
OSMERIC_ALWAYS_INLINE void addAddends(typename Ops::F (&sum)[K][V], const float* p, int length) {
  constexpr int N = Ops::kWidth;
  constexpr bool shared = (Rows & (Rows - 1)) != 0;
  for (int i = 0; i < length; ++i, ++p)
    for (int v = 0; v < V; ++v) {
      typename Ops::F term = Ops::load(p + v * N);
      // Left alone, the compiler folds the load into each row's add and
      // reads the same vector once per row.
      if (shared) Ops::keepInRegister(term);
      for (int k = 0; k < K; ++k)
        if ((Rows >> k) & 1u)
          // Half the sums go through the fused unit with multiplier 1, which
          // rounds exactly as the plain addition does.
          sum[k][v] = ((k * V + v) & 1) ? Ops::addFused(sum[k][v], term)
                                        : Ops::add(sum[k][v], term);
    }
}

// A segment whose rows are not one stretch of consecutive rows: each row
// on its own, which keeps every row's order.
template <class Ops, int K, int V, int k = 0>
OSMERIC_ALWAYS_INLINE void addAddendsRowByRow(typename Ops::F (&sum)[K][V], const float* p,
                                            int length, unsigned rows) {
  if constexpr (k < K) {
    if ((rows >> k) & 1u) addAddends<Ops, K, V, 1u << k>(sum, p, length);
    addAddendsRowByRow<Ops, K, V, k + 1>(sum, p, length, rows);
  }
}

// One block of V vectors of each of the K rows in flight, through all segments.
// The footprints are convex, so the rows that share a segment are always
// consecutive: one case per stretch of rows, each with the adds unrolled.
template <class Ops, int K, int V>
void segmentBlock(const RowSegment* segments, std::size_t count, std::size_t x, float* rows,
                  std::size_t rowStride) {
  constexpr int N = Ops::kWidth;
  static_assert(K <= kMaxRowsInFlight, "the rows fit a row set");
  typename Ops::F sum[K][V];
  for (int k = 0; k < K; ++k)
    for (int v = 0; v < V; ++v) sum[k][v] = Ops::zero();
  for (std::size_t s = 0; s < count; ++s) {
    const float* p = segments[s].source + x;
    const int length = segments[s].length;
    // More rows than eight only in the wide shape's last narrow block of a
    // row, which takes each row on its own.
    if constexpr (K > 8) {
      addAddendsRowByRow<Ops, K, V>(sum, p, length, segments[s].rows);
      continue;
    }
    switch (segments[s].rows) {
#define OSMERIC_ROWS_CASE(r)                                                         \
  case r:                                                                            \
    if constexpr ((r) < (1u << K))                                                   \
      addAddends<Ops, K, V, (r)>(sum, p, length);                                      \
    break;
      // Every stretch of consecutive rows among eight.
      OSMERIC_ROWS_CASE(1) OSMERIC_ROWS_CASE(2) OSMERIC_ROWS_CASE(4) OSMERIC_ROWS_CASE(8)
      OSMERIC_ROWS_CASE(16) OSMERIC_ROWS_CASE(32) OSMERIC_ROWS_CASE(64) OSMERIC_ROWS_CASE(128)
      OSMERIC_ROWS_CASE(3) OSMERIC_ROWS_CASE(6) OSMERIC_ROWS_CASE(12) OSMERIC_ROWS_CASE(24)
      OSMERIC_ROWS_CASE(48) OSMERIC_ROWS_CASE(96) OSMERIC_ROWS_CASE(192)
      OSMERIC_ROWS_CASE(7) OSMERIC_ROWS_CASE(14) OSMERIC_ROWS_CASE(28) OSMERIC_ROWS_CASE(56)
      OSMERIC_ROWS_CASE(112) OSMERIC_ROWS_CASE(224)
      OSMERIC_ROWS_CASE(15) OSMERIC_ROWS_CASE(30) OSMERIC_ROWS_CASE(60) OSMERIC_ROWS_CASE(120)
      OSMERIC_ROWS_CASE(240)
      OSMERIC_ROWS_CASE(31) OSMERIC_ROWS_CASE(62) OSMERIC_ROWS_CASE(124) OSMERIC_ROWS_CASE(248)
      OSMERIC_ROWS_CASE(63) OSMERIC_ROWS_CASE(126) OSMERIC_ROWS_CASE(252)
      OSMERIC_ROWS_CASE(127) OSMERIC_ROWS_CASE(254) OSMERIC_ROWS_CASE(255)
#undef OSMERIC_ROWS_CASE
      default:
        addAddendsRowByRow<Ops, K, V>(sum, p, length, segments[s].rows);
        break;
    }
  }
  for (int k = 0; k < K; ++k)
    for (int v = 0; v < V; ++v) Ops::store(rows + k * rowStride + v * N, sum[k][v]);
}

// Keeps every sum of a block in its register at this point of the block.
// Left alone, the compiler defers whole chains of a row's adds to its store
// and keeps their terms on the stack meanwhile. A block of only a few sums
// does not spill, and pinning it would only tie the compiler's hands.
template <class Ops, int K, int V>
OSMERIC_ALWAYS_INLINE void pinSums(typename Ops::F (&sum)[K][V]) {
  for (int k = 0; k < K; ++k)
    for (int v = 0; v < V; ++v) Ops::pin(sum[k][v]);
}

constexpr int kPinnedSums = 12;

template <class Ops, int K, int V, class U, std::size_t... I>
void unrolledBlock(const RowSegment* segments, std::size_t x, float* rows, std::size_t rowStride,
                   std::index_sequence<I...>) {
  constexpr int N = Ops::kWidth;
  constexpr bool pin = K * V >= kPinnedSums;
  typename Ops::F sum[K][V];
  for (int k = 0; k < K; ++k)
    for (int v = 0; v < V; ++v) sum[k][v] = Ops::zero();
  ((addAddends<Ops, K, V, U::schedule.rows[I]>(sum, segments[I].source + x, U::schedule.length[I]),
    pin ? pinSums<Ops, K, V>(sum) : void()),
   ...);
  for (int k = 0; k < K; ++k)
    for (int v = 0; v < V; ++v) Ops::store(rows + k * rowStride + v * N, sum[k][v]);
}

using UnrolledBlock = void (*)(const RowSegment*, std::size_t, float*, std::size_t);

template <class Ops, int K, int V, class U>
UnrolledBlock unrolledIfSame(const RowSegment* segments, std::size_t count) {
  if (count != static_cast<std::size_t>(U::schedule.count)) return nullptr;
  for (std::size_t i = 0; i < count; ++i)
    if (segments[i].length != U::schedule.length[i] || segments[i].rows != U::schedule.rows[i])
      return nullptr;
  return [](const RowSegment* s, std::size_t x, float* rows, std::size_t rowStride) {
    unrolledBlock<Ops, K, V, U>(s, x, rows, rowStride,
                                std::make_index_sequence<U::schedule.count>());
  };
}

// Whether the discs of 7 and 9 run as straight-line blocks too: with six
// rows in flight their segments are many and short, and the switch between
// them costs more than their adds. With two rows in flight the segments are
// longer and the switch is cheaper than the longer code.
template <int K>
constexpr bool kUnrolledWiderDiscs = K >= 6;

// The straight-line block for these segments, if they are one of the small
// footprints' schedules (the disc of 4 is the disc of 3). The ball of 5 is
// not among them: its straight-line block is too long to pay.
template <class Ops, int K, int V>
UnrolledBlock unrolledFor(const RowSegment* segments, std::size_t count) {
  UnrolledBlock block = nullptr;
  if (!block) block = unrolledIfSame<Ops, K, V, Unrolled<3, false, K>>(segments, count);
  if (!block) block = unrolledIfSame<Ops, K, V, Unrolled<4, true, K>>(segments, count);
  if (!block) block = unrolledIfSame<Ops, K, V, Unrolled<5, false, K>>(segments, count);
  if constexpr (kUnrolledWiderDiscs<K>) {
    if (!block) block = unrolledIfSame<Ops, K, V, Unrolled<7, false, K>>(segments, count);
    if (!block) block = unrolledIfSame<Ops, K, V, Unrolled<9, false, K>>(segments, count);
  }
  return block;
}

// Vectors per row of the ball of 3's straight-line block. At six rows in
// flight, four vectors per row keep 24 sums live across its 48 segments,
// which the compiler spills to the stack; one vector per row keeps them in
// registers. The discs keep their width, and at two rows nothing spills.
template <int K, int V>
constexpr int kSmallBallVectors = K >= 6 ? 1 : V;

template <class Ops, int K, int V, std::size_t... I>
void pairedBlock(const float* const* sources, std::size_t x, float* rows, std::size_t rowStride,
                 std::size_t rowStep, std::index_sequence<I...>) {
  constexpr int N = Ops::kWidth;
  using P = PairedBall<K>;
  typename Ops::F sum[2 * K][V];
  for (int k = 0; k < 2 * K; ++k)
    for (int v = 0; v < V; ++v) sum[k][v] = Ops::zero();
  constexpr bool pin = 2 * K * V >= kPinnedSums;
  ((addAddends<Ops, 2 * K, V, P::schedule.rows[I]>(
        sum, sources[P::schedule.source[I]] + P::schedule.dxFirst[I] + x, P::schedule.length[I]),
    pin ? pinSums<Ops, 2 * K, V>(sum) : void()),
   ...);
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < K; ++k)
      for (int v = 0; v < V; ++v)
        Ops::store(rows + j * rowStep + k * rowStride + v * N, sum[j * K + k][v]);
}

// Vectors per row of the paired block: its sums are twice the single
// block's, within the registers of each set.
template <int K>
constexpr int kPairedVectors = K >= 6 ? 1 : 2;

template <class Ops, int K>
bool addSegmentPairsWith(const RowSegment* segments, std::size_t count, std::size_t x0,
                         std::size_t pixels, std::size_t rowLength, float* rows,
                         std::size_t rowStride, std::size_t rowStep) {
  using U = Unrolled<kPairedBallDiameter, true, K>;
  using P = PairedBall<K>;
  constexpr int B = kPairedVectors<K>;
  static_assert(kPixelQuantum % (Ops::kWidth * B) == 0, "rows are whole paired blocks");
  static_assert(P::schedule.count <= kMaxPairedSegments, "the paired schedule fits");
  static_assert(singleScheduleCoversPair<K>(), "every padded row of the pair is named");
  if (!unrolledIfSame<Ops, K, 1, U>(segments, count)) return false;
  if (pixels == 0) return true;
  const float* sources[P::kSteps * kPairedSpan];
  for (std::size_t i = 0; i < count; ++i)
    sources[(U::schedule.step[i] + 1) * kPairedSpan + U::schedule.middle[i] + 1] =
        segments[i].source - U::schedule.dxFirst[i];
  for (int s = 0; s < P::kSteps; ++s)
    sources[s * kPairedSpan + kPairedSpan - 1] = sources[s * kPairedSpan + kPairedSpan - 2] + rowLength;
  for (std::size_t x = 0; x < pixels; x += Ops::kWidth * B)
    pairedBlock<Ops, K, B>(sources, x0 + x, rows + x, rowStride, rowStep,
                           std::make_index_sequence<P::schedule.count>());
  return true;
}

// The rows' pixels in blocks of V vectors: whole blocks through `block`
// where there is one, the last, narrower ones (and every block without
// one) through the general loop. Inlined, so that each set's kernels stay
// the functions that hold their loops.
template <class Ops, int K, int V>
OSMERIC_ALWAYS_INLINE void addBlocksWith(UnrolledBlock block, const RowSegment* segments,
                                          std::size_t count, std::size_t x0, std::size_t pixels,
                                          float* rows, std::size_t rowStride) {
  forEachBlock<Ops::kWidth, V>(pixels, [&](auto vectors, std::size_t x) {
    if (decltype(vectors)::value == V && block)
      block(segments, x0 + x, rows + x, rowStride);
    else
      segmentBlock<Ops, K, decltype(vectors)::value>(segments, count, x0 + x, rows + x,
                                                     rowStride);
  });
}

template <class Ops, int K, int V>
void addSegmentsWith(const RowSegment* segments, std::size_t count, std::size_t x0,
                     std::size_t pixels, float* rows, std::size_t rowStride) {
  static_assert(kPixelQuantum % Ops::kWidth == 0, "rows are whole vectors");
  constexpr int B = kSmallBallVectors<K, V>;
  if (const UnrolledBlock ball =
          unrolledIfSame<Ops, K, B, Unrolled<3, true, K>>(segments, count))
    return addBlocksWith<Ops, K, B>(ball, segments, count, x0, pixels, rows, rowStride);
  addBlocksWith<Ops, K, V>(unrolledFor<Ops, K, V>(segments, count), segments, count, x0, pixels,
                           rows, rowStride);
}

// The wide shape's footprints: the disc of 9, whose nine rows all read a
// loaded vector at once only with more rows in flight than six, and whose
// sums then fit in registers only at two vectors a row.
constexpr int kWideDiscDiameter = 9;

template <class Ops, int K, int V>
bool addWideSegmentsWith(const RowSegment* segments, std::size_t count, std::size_t x0,
                         std::size_t pixels, float* rows, std::size_t rowStride) {
  static_assert(kPixelQuantum % Ops::kWidth == 0, "rows are whole vectors");
  const UnrolledBlock disc =
      unrolledIfSame<Ops, K, V, Unrolled<kWideDiscDiameter, false, K>>(segments, count);
  if (!disc) return false;
  addBlocksWith<Ops, K, V>(disc, segments, count, x0, pixels, rows, rowStride);
  return true;
}

// The integer sums are exact in any order, so each run is added for every
// row in turn: consecutive rows read mostly the same lines, while in cache.
template <class Ops, int K, int V>
void prefixRunBlock(const PrefixRun* runs, std::size_t count, std::size_t x, float* rows,
                    std::size_t rowStride) {
  constexpr int N = Ops::kWidth;
  typename Ops::I sum[K][V];
  for (int k = 0; k < K; ++k)
    for (int v = 0; v < V; ++v) sum[k][v] = Ops::zeroInt();
  for (std::size_t r = 0; r < count; ++r)
    for (int k = 0; k < K; ++k) {
      const std::uint32_t* high = runs[k * count + r].high + x;
      const std::uint32_t* low = runs[k * count + r].low + x;
      for (int v = 0; v < V; ++v)
        sum[k][v] = Ops::addInt(sum[k][v], Ops::subInt(Ops::loadInt(high + v * N),
                                                       Ops::loadInt(low + v * N)));
    }
  for (int k = 0; k < K; ++k)
    for (int v = 0; v < V; ++v) Ops::store(rows + k * rowStride + v * N, Ops::toFloat(sum[k][v]));
}

template <class Ops, int K, int V>
void addPrefixRunsWith(const PrefixRun* runs, std::size_t count, std::size_t x0,
                       std::size_t pixels, float* rows, std::size_t rowStride) {
  forEachBlock<Ops::kWidth, V>(pixels, [&](auto vectors, std::size_t x) {
    prefixRunBlock<Ops, K, decltype(vectors)::value>(runs, count, x0 + x, rows + x, rowStride);
  });
}

// The ring's rows, filled at the set's width: the fill runs as long as a
// copy of the input, a large share of the small diameters' time.
template <class Ops>
void addendsOfWith(const float* values, std::size_t count, float* terms) {
  constexpr int N = Ops::kWidth;
  constexpr std::size_t chunk = 4 * N;
  const typename Ops::F one = Ops::one();
  std::size_t i = 0;
  for (; i + chunk <= count; i += chunk)
    for (int v = 0; v < 4; ++v)
      Ops::store(terms + i + v * N, Ops::sub(one, Ops::load(values + i + v * N)));
  for (; i + N <= count; i += N) Ops::store(terms + i, Ops::sub(one, Ops::load(values + i)));
  for (; i < count; ++i) terms[i] = 1.0f - values[i];
}

template <class Ops>
bool addendsAreIntegersWith(const float* values, std::size_t count, float limit) {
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
struct ScalarIntegrality {
  static bool integralWithinOne(float value, float limit) {
    const float term = 1.0f - value;
    const float magnitude = term < 0.0f ? -term : term;
    if (!(magnitude <= limit)) return false;  // also NaN
    return static_cast<float>(static_cast<std::int32_t>(term)) == term;
  }
};

}  // namespace

// K: rows in flight; V: vectors per block and row in flight in the ordered
// sum, W: in the integer path.
#if defined(OSMERIC_ROW_OPERATIONS_ONLY)
// A file that builds a set's kernel file into its own for the set's vector
// operations alone (the benchmark's adding limit) gets isa::RowOperations,
// and no kernels.
#define OSMERIC_DEFINE_ROW_KERNELS(isa, Ops, K, V, W) \
  namespace isa {                                     \
  using RowOperations = Ops;                          \
  }
#define OSMERIC_DEFINE_ROW_KERNELS_WIDE(isa, Ops, K, V, W, KW, VW) \
  OSMERIC_DEFINE_ROW_KERNELS(isa, Ops, K, V, W)
#else
#define OSMERIC_ROW_KERNELS_ROW(Ops, K, V, W)                                             \
  K, addSegmentsWith<Ops, K, V>, addSegmentPairsWith<Ops, K>, addPrefixRunsWith<Ops, K, W>, \
      addendsOfWith<Ops>, addendsAreIntegersWith<Ops>
#define OSMERIC_DEFINE_ROW_KERNELS(isa, Ops, K, V, W)                           \
  OSMERIC_ROW_KERNELS_OF(isa)                                                    \
  namespace isa {                                                                \
  const RowKernels rowKernels = {OSMERIC_ROW_KERNELS_ROW(Ops, K, V, W), 0, nullptr}; \
  }
// KW, VW: the wide shape's rows in flight and vectors per block and row.
#define OSMERIC_DEFINE_ROW_KERNELS_WIDE(isa, Ops, K, V, W, KW, VW)                       \
  OSMERIC_ROW_KERNELS_OF(isa)                                                             \
  namespace isa {                                                                         \
  static_assert(KW <= kMaxRowsInFlight, "the wide rows fit a row set");                   \
  const RowKernels rowKernels = {OSMERIC_ROW_KERNELS_ROW(Ops, K, V, W), KW,               \
                                 addWideSegmentsWith<Ops, KW, VW>};                       \
  }
#endif
