#pragma once
// The inner loops of both kernels, one set per instruction set (see
// instruction_sets.h for the table they are chosen from). Output rows are
// cut into blocks of pixels whose sums stay in registers while every segment
// of the footprint is added; the rows they read are padded, so no x is
// mirrored here.
//
// Only plain data crosses this interface: the files that implement it are
// built with other instruction sets and must not emit shared inline code.
#include <cstddef>
#include <cstdint>

// At most this many output rows run together in the ordered sum; each
// instruction set has its own count (RowKernels::rowsInFlight, and
// wideRowsInFlight where it has a wide shape).
constexpr int kMaxRowsInFlight = 12;
// Rows reach the kernels as whole multiples of this many pixels, a multiple
// of every vector width.
constexpr int kPixelQuantum = 16;

// Terms of consecutive dx read from one padded row, added in that order to
// the rows of the bit set `rows`. `source` is the term for x = 0 and the
// first dx.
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

// One instruction set's row kernels. Each set's file defines its own
// (OSMERIC_DEFINE_ROW_KERNELS); instruction_sets.cpp lists them in its
// table.
struct RowKernels {
  // Output rows addSegments and addPrefixRuns run together: as many as the
  // registers hold sums for, with the loads they share.
  int rowsInFlight;
  // `pixels` pixels of rowsInFlight rows, rowStride apart, from `rows` on;
  // every source is read from x0 on (the block's first pixel, plus any
  // offset the caller folds in). pixels: a multiple of kPixelQuantum.
  void (*addSegments)(const RowSegment* segments, std::size_t count, std::size_t x0,
                      std::size_t pixels, float* rows, std::size_t rowStride);
  // addSegments for two middle rows at once, m and m + 1, where both read
  // only their own padded rows: `segments` are row m's, row m + 1 reads
  // rowLength further on, and its sums go rowStep after row m's. False, with
  // nothing written, for segments the set has no such block for (with
  // pixels 0: only whether it has).
  bool (*addSegmentPairs)(const RowSegment* segments, std::size_t count, std::size_t x0,
                          std::size_t pixels, std::size_t rowLength, float* rows,
                          std::size_t rowStride, std::size_t rowStep);
  // The same for integer sums: runs holds count runs for each row in turn.
  void (*addPrefixRuns)(const PrefixRun* runs, std::size_t count, std::size_t x0,
                        std::size_t pixels, float* rows, std::size_t rowStride);
  // terms[i] = 1 - values[i] for i < count, each rounded once: the rows of
  // the ring, at the set's full width.
  void (*addendsOf)(const float* values, std::size_t count, float* terms);
  // Whether every 1 - v is an integer of magnitude at most limit.
  bool (*addendsAreIntegers)(const float* values, std::size_t count, float limit);
  // A second shape of the ordered sum, for footprints whose straight-line
  // block runs faster with more rows in flight and fewer vectors each: every
  // load then serves more rows. addWideSegments is addSegments for
  // wideRowsInFlight rows, false with nothing written for segments it has no
  // such block for (with pixels 0: only whether it has). 0 and null where
  // the set has none.
  int wideRowsInFlight;
  bool (*addWideSegments)(const RowSegment* segments, std::size_t count, std::size_t x0,
                          std::size_t pixels, float* rows, std::size_t rowStride);
};

// The row kernels of the set `isa`, defined in its own file.
#define OSMERIC_ROW_KERNELS_OF(isa) \
  namespace isa {                   \
  extern const RowKernels rowKernels; \
  }
