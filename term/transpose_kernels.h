#pragma once
// The host/image transposes of one slice, one set per instruction set
// (instruction_sets.h holds the table they are chosen from). A host slice
// runs down its h rows, column after column; an image slice along its w
// columns, line after line. Each kernel walks a band of the slice tile by
// tile, in square blocks that stay in registers, so that neither side
// strides through memory a line at a time; the band form lets callers split
// a slice between threads. Every value is converted exactly as a scalar
// static_cast converts it.
//
// Only plain data crosses this interface: the files that implement it are
// built with other instruction sets and must not emit shared inline code.
#include <cstddef>

// How the copied elements are written: through the caches, or past them
// (non-temporal stores, where the set has them and the lines line up), for
// destinations too large to stay in cache, whose lines then need not be
// read before they are written.
enum class TransposeStores { Cached, Streamed };

// The elements of one block that a copy writes: x in [x0, x1) and y in
// [y0, y1), counted from the block's corner. The blocks beside a grid of
// whole lines write only what the grid leaves.
struct BlockPart {
  unsigned x0, x1, y0, y1;
};

struct TransposeKernels {
  // Image lines y0 .. y1 - 1: rows[x + w * y] = float(columns[y + h * x]).
  void (*importSingle)(const float* columns, float* rows, std::size_t w, std::size_t h,
                       std::size_t y0, std::size_t y1, TransposeStores stores);
  void (*importDouble)(const double* columns, float* rows, std::size_t w, std::size_t h,
                       std::size_t y0, std::size_t y1, TransposeStores stores);
  // Image columns x0 .. x1 - 1: columns[y + h * x] = double(rows[x + w * y]).
  void (*exportDouble)(const float* rows, double* columns, std::size_t w, std::size_t h,
                       std::size_t x0, std::size_t x1, TransposeStores stores);
};

// The transposes of the set `isa`, defined in its own file.
#define OSMERIC_TRANSPOSE_KERNELS_OF(isa)   \
  namespace isa {                           \
  extern const TransposeKernels transposeKernels; \
  }
