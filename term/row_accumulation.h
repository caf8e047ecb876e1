#pragma once
// The inner loops of both kernels, one set per instruction set (see
// cpu_dispatch.h for the choice). Output rows are cut into blocks of
// kBlockWidth pixels whose sums stay in registers while every segment of the
// footprint is added; the rows they read are padded, so no x is mirrored here.
//
// Only plain data crosses this interface: the files that implement it are
// built with other instruction sets and must not emit shared inline code.
#include <cstddef>
#include <cstdint>

// Output rows that run together in the ordered sum.
constexpr int kRowsInFlight = 2;
// Pixels per block, for every instruction set: the widest block.
constexpr int kBlockWidth = 32;

// Terms of consecutive dx read from one padded row, added in that order to
// the rows of the bit set `rows`. `source` is the term for x = 0 and the
// first dx; block b reads from source + b * kBlockWidth on.
struct RowSegment {
  const float* source;
  int length;
  unsigned rows;
};

// A run of members along x taken from a row's running sum: for every x the
// run adds high[x] - low[x]. The running sums wrap modulo 2^32, which leaves
// every difference exact as long as the run's own sum fits 32 bits.
struct PrefixRun {
  const std::uint32_t* high;
  const std::uint32_t* low;
};

#define OSMERIC_DECLARE_ROW_KERNELS(isa)                                                     \
  namespace isa {                                                                            \
  /* kRowsInFlight rows, rowStride apart, each blocks * kBlockWidth long. */                 \
  void addSegments(const RowSegment* segments, std::size_t count, std::size_t blocks,        \
                   float* rows, std::size_t rowStride);                                      \
  /* One row of exact integer sums, converted to float. */                                   \
  void addPrefixRuns(const PrefixRun* runs, std::size_t count, std::size_t blocks,           \
                     float* row);                                                            \
  /* Whether every 1 - v is an integer of magnitude at most limit. */                        \
  bool termsAreIntegers(const float* values, std::size_t count, float limit);                \
  }

OSMERIC_DECLARE_ROW_KERNELS(baseline)
OSMERIC_DECLARE_ROW_KERNELS(avx2)
