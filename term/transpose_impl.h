#pragma once
// The tiled transposes over one instruction set's square blocks `Blocks`,
// included once per set. Everything here has internal linkage, so code
// built for one instruction set can never stand in for another's.
//
// Blocks provides kSize (the block's side), kTileLines and kTileColumns (a
// tile in elements, multiples of kSize), kImportTileLines (the import's
// tiles' lines), kBlocksAhead (how far ahead of the
// copy its lines are asked for) and the three block copies importSingle,
// importDouble and exportDouble, each over kSize x kSize elements with the
// strides given and a template flag: stream (non-temporal stores to
// aligned lines) or not. kStreamAlign is the alignment in bytes its
// streaming stores need; 0 when the set does not stream. importSinglePart,
// importDoublePart and exportDoublePart take a BlockPart and write that part
// of the block: a set that streams writes it alone, so that no line is
// written both past the caches and through them; the others take theirs
// from CachedBlockParts, which writes the whole block.
//
// The block grid is shifted so that a block's stores start on cache lines
// where the strides allow it (sides that are multiples of a vector): then
// every line a block writes is written whole by that block, and the
// power-of-two strides of common image sizes cost no line twice. What lies
// beside the grid is copied by blocks at the edges of the slice, each
// writing its own part; element by element only along a side shorter than
// a block.
#include <cstddef>

#include "transpose_staged.h"

namespace {

// Image lines y0 .. y1 - 1 from a host slice: rows[x + w * y] = columns[y +
// h * x]. Tiles along x, then down y.
template <class Blocks, typename T, void (*cached)(const T*, std::size_t, float*, std::size_t),
          void (*streamed)(const T*, std::size_t, float*, std::size_t),
          void (*partial)(const T*, std::size_t, float*, std::size_t, BlockPart)>
void importBand(const T* columns, float* rows, std::size_t w, std::size_t h, std::size_t y0,
                std::size_t y1, TransposeStores stores) {
  constexpr std::size_t B = Blocks::kSize;
  if (w < B || y1 < y0 + B) return copyScalar(columns, h, rows, w, 0, w, y0, y1);
  if constexpr (Blocks::kStreamAlign != 0)
    if (streamsStagedBands<Blocks>(stores, rows, w))
      return importStaged<Blocks, T, cached>(columns, rows, w, h, y0, y1);
  // The grid starts where image line segments start on lines (the stores);
  // a host column segment split between two lines finds the second in the
  // first cache when the next block down the column reads it.
  const std::size_t yGrid = y0;
  const std::size_t xGrid = elementsToLine<B>(rows + w * yGrid, w);
  const std::size_t yGridEnd = yGrid + (y1 - yGrid) / B * B;
  const std::size_t xGridEnd = xGrid + (w - xGrid) / B * B;
  copyFrame<B>(0, w, y0, y1, xGrid, xGridEnd, yGrid, yGridEnd,
               [&](std::size_t x, std::size_t y, BlockPart part) {
                 partial(columns + y + h * x, h, rows + x + w * y, w, part);
               });
  const BlockWalk<Blocks> grid{xGrid, xGridEnd, yGrid, yGridEnd, true,
                               Blocks::kImportTileLines, Blocks::kTileColumns};
  if (mayStream<Blocks>(stores, rows + xGrid + w * yGrid, w)) {
    walkBlocks(
        grid,
        [&](std::size_t x, std::size_t y) { prefetchSegments(columns + y + h * x, h, B, B, false); },
        [&](std::size_t x, std::size_t y) {
          streamed(columns + y + h * x, h, rows + x + w * y, w);
        });
    Blocks::endStreaming();
  } else {
    walkBlocks(
        grid,
        [&](std::size_t x, std::size_t y) {
          prefetchSegments(columns + y + h * x, h, B, B, false);
          prefetchSegments(rows + x + w * y, w, B, B, true);
        },
        [&](std::size_t x, std::size_t y) { cached(columns + y + h * x, h, rows + x + w * y, w); });
  }
}

// Image columns x0 .. x1 - 1 into a host slice: columns[y + h * x] =
// rows[x + w * y]. Tiles down y, then along x: host columns in their order.
template <class Blocks>
void exportBand(const float* rows, double* columns, std::size_t w, std::size_t h,
                std::size_t x0, std::size_t x1, TransposeStores stores) {
  constexpr std::size_t B = Blocks::kSize;
  if (h < B || x1 < x0 + B) return copyScalar(rows, w, columns, h, 0, h, x0, x1);
  if constexpr (Blocks::kStreamAlign != 0) {
    if (exportsShifted<Blocks>(stores, columns, h))
      return exportShifted<Blocks>(rows, columns, w, h, x0, x1);
    if (streamsStagedBands<Blocks>(stores, columns, h))
      return exportStaged<Blocks>(rows, columns, w, h, x0, x1);
  }
  // The grid starts where host column segments start on lines (the stores).
  // In a slice too large for the second-level cache it starts where image
  // line segments do as well: the second half of a split line would be
  // read only a tile later, from farther away than the edge blocks cost.
  const bool largeSlice = w * h * sizeof(float) > kSecondLevelBytes;
  const std::size_t xGrid = x0 + (largeSlice ? elementsToLine<B>(rows + x0, x1 - x0) : 0);
  const std::size_t yGrid = elementsToLine<B>(columns + h * xGrid, h);
  const std::size_t xGridEnd = xGrid + (x1 - xGrid) / B * B;
  const std::size_t yGridEnd = yGrid + (h - yGrid) / B * B;
  copyFrame<B>(x0, x1, 0, h, xGrid, xGridEnd, yGrid, yGridEnd,
               [&](std::size_t x, std::size_t y, BlockPart part) {
                 Blocks::exportDoublePart(rows + x + w * y, w, columns + y + h * x, h, part);
               });
  const BlockWalk<Blocks> grid{xGrid, xGridEnd, yGrid, yGridEnd, false};
  if (mayStream<Blocks>(stores, columns + yGrid + h * xGrid, h)) {
    walkBlocks(
        grid,
        [&](std::size_t x, std::size_t y) { prefetchSegments(rows + x + w * y, w, B, B, false); },
        [&](std::size_t x, std::size_t y) {
          Blocks::template exportDouble<true>(rows + x + w * y, w, columns + y + h * x, h);
        });
    Blocks::endStreaming();
  } else {
    walkBlocks(
        grid,
        [&](std::size_t x, std::size_t y) {
          prefetchSegments(rows + x + w * y, w, B, B, false);
          prefetchSegments(columns + y + h * x, h, B, B, true);
        },
        [&](std::size_t x, std::size_t y) {
          Blocks::template exportDouble<false>(rows + x + w * y, w, columns + y + h * x, h);
        });
  }
}

}  // namespace

#define OSMERIC_DEFINE_TRANSPOSE_KERNELS(isa, Blocks)                                  \
  namespace isa {                                                                      \
  extern const TransposeKernels transposeKernels = {                                   \
      importBand<Blocks, float, Blocks::template importSingle<false>,                  \
                 Blocks::template importSingle<true>, Blocks::importSinglePart>,       \
      importBand<Blocks, double, Blocks::template importDouble<false>,                 \
                 Blocks::template importDouble<true>, Blocks::importDoublePart>,       \
      exportBand<Blocks>};                                                             \
  }
