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
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "transpose_kernels.h"

namespace {

// The parts and the fence of a set that never streams: a block's part is
// written by the whole block, through the caches.
template <class Blocks>
struct CachedBlockParts {
  static constexpr std::size_t kStreamAlign = 0;
  static void endStreaming() {}
  static void importSinglePart(const float* c, std::size_t h, float* r, std::size_t w,
                               BlockPart) {
    Blocks::template importSingle<false>(c, h, r, w);
  }
  static void importDoublePart(const double* c, std::size_t h, float* r, std::size_t w,
                               BlockPart) {
    Blocks::template importDouble<false>(c, h, r, w);
  }
  static void exportDoublePart(const float* r, std::size_t w, double* c, std::size_t h,
                               BlockPart) {
    Blocks::template exportDouble<false>(r, w, c, h);
  }
};

constexpr std::size_t kCacheLine = 64;
// A slice this large or smaller stays in a core's second-level cache.
constexpr std::size_t kSecondLevelBytes = std::size_t{256} << 10;

constexpr std::size_t smaller(std::size_t a, std::size_t b) { return a < b ? a : b; }

// Elements before the first p + i that starts a block's vector on a cache
// line (or on a vector, for vectors narrower than a line), at most `limit`
// and fewer than B; 0 when p is not aligned to its own element.
template <std::size_t B, typename T>
std::size_t elementsToLine(const T* p, std::size_t limit) {
  constexpr std::size_t line = smaller(kCacheLine, B * sizeof(T));
  const std::size_t offset = reinterpret_cast<std::uintptr_t>(p) % line;
  if (offset % sizeof(T) != 0) return 0;
  return smaller(limit, (line - offset) % line / sizeof(T));
}

// Asks for the lines of `count` segments of `length` elements, `stride`
// apart, ahead of their use: the streams of a transpose are too many and
// too short for the hardware to foresee them. Lines to read go to the
// second-level cache: at power-of-two strides the lines of one block share
// a first-level set, and would push one another out before their use.
template <typename T>
inline void prefetchSegments(const T* p, std::size_t stride, std::size_t count,
                             std::size_t length, bool forWriting) {
#if defined(__GNUC__) || defined(__clang__)
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t byte = 0; byte < length * sizeof(T); byte += kCacheLine) {
      const char* line = reinterpret_cast<const char*>(p + stride * i) + byte;
      if (forWriting)
        __builtin_prefetch(line, 1, 3);
      else
        __builtin_prefetch(line, 0, 2);
    }
#else
  (void)p, (void)stride, (void)count, (void)length, (void)forWriting;
#endif
}

// dst[a + dstStride * b] = src[b + srcStride * a] converted, for a in
// [a0, a1) and b in [b0, b1): slices or bands thinner than a block.
template <typename From, typename To>
void copyScalar(const From* src, std::size_t srcStride, To* dst, std::size_t dstStride,
                std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
  for (std::size_t a = a0; a < a1; ++a)
    for (std::size_t b = b0; b < b1; ++b)
      dst[a + dstStride * b] = static_cast<To>(src[b + srcStride * a]);
}

// The blocks of a grid [x0, x1) x [y0, y1) (whole blocks only) in the order
// they are copied: tile by tile, along x first (import) or down y first
// (export), and in a tile column by column, each down y, so that the host
// side of a tile is walked in its own order.
template <class Blocks>
struct BlockWalk {
  static constexpr std::size_t B = Blocks::kSize;
  std::size_t x0, x1, y0, y1;
  bool tilesAlongX;
  std::size_t tileLines = Blocks::kTileLines, tileColumns = Blocks::kTileColumns;
  std::size_t xTile = x0, yTile = y0, x = x0, y = y0;

  bool done() const { return x >= x1 || y >= y1; }
  void advance() {
    y += B;
    if (y < smaller(y1, yTile + tileLines)) return;
    y = yTile;
    x += B;
    if (x < smaller(x1, xTile + tileColumns)) return;
    if (tilesAlongX) {
      xTile += tileColumns;
      if (xTile >= x1) xTile = x0, yTile += tileLines;
    } else {
      yTile += tileLines;
      if (yTile >= y1) yTile = y0, xTile += tileColumns;
    }
    x = xTile, y = yTile;
  }
};

// Whether every block of a grid whose first destination vector is `first`
// and whose destination vectors lie `stride` elements apart may stream.
template <class Blocks, typename T>
bool mayStream(TransposeStores stores, const T* first, std::size_t stride) {
  if (stores != TransposeStores::Streamed || Blocks::kStreamAlign == 0) return false;
  return reinterpret_cast<std::uintptr_t>(first) % Blocks::kStreamAlign == 0 &&
         stride * sizeof(T) % Blocks::kStreamAlign == 0;
}

// The blocks around a grid [xg0, xg1) x [yg0, yg1) that cover the rest of
// [x0, x1) x [y0, y1), each a block wide or more: whole blocks at the edges
// of the region, overlapping the grid, each told the part that is its own.
// block(x, y, part) copies the block at (x, y).
template <std::size_t B, class Block>
void copyFrame(std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1, std::size_t xg0,
               std::size_t xg1, std::size_t yg0, std::size_t yg1, Block block) {
  struct Edge {
    std::size_t at;
    unsigned first, end;  // of the block's own elements along the axis
  };
  const auto edges = [](std::size_t n0, std::size_t n1, std::size_t g0, std::size_t g1,
                        Edge(&edge)[2]) {
    std::size_t count = 0;
    if (g0 > n0) edge[count++] = {n0, 0, static_cast<unsigned>(g0 - n0)};
    if (g1 < n1) edge[count++] = {n1 - B, static_cast<unsigned>(g1 - (n1 - B)), unsigned(B)};
    return count;
  };
  Edge xEdges[2] = {}, yEdges[2] = {};
  const std::size_t xCount = edges(x0, x1, xg0, xg1, xEdges);
  const std::size_t yCount = edges(y0, y1, yg0, yg1, yEdges);
  for (std::size_t i = 0; i < yCount; ++i) {
    const Edge& e = yEdges[i];
    for (std::size_t x = xg0; x < xg1; x += B) block(x, e.at, BlockPart{0, B, e.first, e.end});
    for (std::size_t j = 0; j < xCount; ++j)
      block(xEdges[j].at, e.at, BlockPart{xEdges[j].first, xEdges[j].end, e.first, e.end});
  }
  for (std::size_t j = 0; j < xCount; ++j)
    for (std::size_t y = yg0; y < yg1; y += B)
      block(xEdges[j].at, y, BlockPart{xEdges[j].first, xEdges[j].end, 0, B});
}

// Walks the grid, asking for the lines of the block kBlocksAhead ahead
// before each block is copied: prefetch(x, y) and copy(x, y).
template <class Blocks, class Prefetch, class Copy>
void walkBlocks(BlockWalk<Blocks> walk, Prefetch prefetch, Copy copy) {
  BlockWalk<Blocks> ahead = walk;
  for (std::size_t i = 0; i < Blocks::kBlocksAhead && !ahead.done(); ++i) ahead.advance();
  for (; !walk.done(); walk.advance()) {
    if (!ahead.done()) {
      prefetch(ahead.x, ahead.y);
      ahead.advance();
    }
    copy(walk.x, walk.y);
  }
}

// A band of a block's side of host columns or image lines, staged whole,
// this large or smaller: it stays in the first-level cache beside what the
// band reads.
constexpr std::size_t kStagedBandBytes = std::size_t{32} << 10;

// Whether a transpose goes through staged bands: its stores are to stream,
// but the runs it writes, `side` elements each from `first` on (image lines
// on the import, host columns on the export), do not start on cache lines.
// An image buffer from the heap, and a host's, is 16 bytes off a line. The
// grid would leave two split lines of every run to the frame, each read
// before it is written. A band of a block's side of whole runs is one
// contiguous run of the destination, which streams whole lines but at its
// two ends.
template <class Blocks, typename T>
bool streamsStagedBands(TransposeStores stores, const T* first, std::size_t side) {
  constexpr std::size_t B = Blocks::kSize;
  if (stores != TransposeStores::Streamed || Blocks::kStreamAlign == 0) return false;
  if (side < B || B * side * sizeof(T) > kStagedBandBytes) return false;
  if (reinterpret_cast<std::uintptr_t>(first) % sizeof(T) != 0) return false;
  return !mayStream<Blocks>(stores, first, side);
}

// Bands a0 .. a1 - 1 along the destination's runs of `side` elements, a
// block's side of whole runs at a time: fill(band, a, aStart) writes the
// runs aStart .. aStart + B - 1 into `band`, a stage placed as the runs lie
// on lines; the band then goes out in one contiguous run, streaming every
// line it covers whole, the elements of its two end lines (shared with its
// neighbours) through the caches. The last band may overlap the one before
// it (aStart < a): it writes those elements again with the same values.
template <class Blocks, typename T, class Fill>
void streamStagedBands(T* destination, std::size_t side, std::size_t a0, std::size_t a1,
                       Fill fill) {
  constexpr std::size_t B = Blocks::kSize;
  constexpr std::size_t kLineElements = kCacheLine / sizeof(T);
  alignas(64) T stage[kStagedBandBytes / sizeof(T) + kLineElements];
  const std::size_t count = B * side;
  for (std::size_t a = a0; a < a1; a += B) {
    const std::size_t aStart = smaller(a, a1 - B);
    T* const out = destination + side * aStart;
    T* const band = stage + reinterpret_cast<std::uintptr_t>(out) % kCacheLine / sizeof(T);
    fill(band, a, aStart);
    const std::size_t head = elementsToLine<kLineElements>(out, count);
    std::size_t i = 0;
    for (; i < head; ++i) out[i] = band[i];
    for (; i + kLineElements <= count; i += kLineElements) Blocks::streamLine(band + i, out + i);
    for (; i < count; ++i) out[i] = band[i];
  }
  Blocks::endStreaming();
}

// Image lines y0 .. y1 - 1 (at least a block's height) from a host slice,
// through staged bands of whole lines.
template <class Blocks, typename T, void (*cached)(const T*, std::size_t, float*, std::size_t)>
void importStaged(const T* columns, float* rows, std::size_t w, std::size_t h, std::size_t y0,
                  std::size_t y1) {
  constexpr std::size_t B = Blocks::kSize;
  streamStagedBands<Blocks>(rows, w, y0, y1, [&](float* band, std::size_t y, std::size_t ya) {
    for (std::size_t x = 0; x < w; x += B) {
      const std::size_t xa = smaller(x, w - B);
      if (y + B < y1) prefetchSegments(columns + smaller(y + B, y1 - B) + h * xa, h, B, B, false);
      cached(columns + ya + h * xa, h, band + xa, w);
    }
  });
}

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

// Image columns x0 .. x1 - 1 (at least a block's width) into a host slice,
// through staged bands of whole columns.
template <class Blocks>
void exportStaged(const float* rows, double* columns, std::size_t w, std::size_t h,
                  std::size_t x0, std::size_t x1) {
  constexpr std::size_t B = Blocks::kSize;
  streamStagedBands<Blocks>(columns, h, x0, x1, [&](double* band, std::size_t, std::size_t xa) {
    for (std::size_t y = 0; y < h; y += B) {
      const std::size_t ya = smaller(y, h - B);
      Blocks::template exportDouble<false>(rows + xa + w * ya, w, band + ya, h);
    }
  });
}

// Whether the export of a slice goes by shifted bands rather than staged
// ones: as for a staged band, but every column starts at the same place on
// a line (h a multiple of a line's doubles), so that the elements can be
// moved onto the lines in registers, with no stage to copy out. Only for
// the columns a staged band takes: down taller columns the bands' image
// reads miss the caches more than the grid's.
template <class Blocks>
bool exportsShifted(TransposeStores stores, const double* columns, std::size_t h) {
  return streamsStagedBands<Blocks>(stores, columns, h) && h % (kCacheLine / sizeof(double)) == 0;
}

// Image columns x0 .. x1 - 1 (at least a block's width) into a host slice
// whose columns all start `head` (1 to 7) elements before a line, by bands
// of a block's width of whole columns: each band is one contiguous run of
// the host block, and so is the whole range. The blocks go as the grid's
// walk takes them, and move every column's elements onto the lines as they
// go; a band's lines across its columns, and across to the band before it,
// are made once the band is done. Only the two end lines of the range,
// which hold elements of other ranges, go through the caches. The last band
// and the last block down a band may overlap the ones before them: they
// write those elements again with the same values.
template <class Blocks>
void exportShifted(const float* rows, double* columns, std::size_t w, std::size_t h,
                   std::size_t x0, std::size_t x1) {
  constexpr std::size_t B = Blocks::kSize;
  constexpr std::size_t kLineElements = kCacheLine / sizeof(double);
  struct Band {
    alignas(64) double first[B][kLineElements];
    alignas(64) double last[B][kLineElements];
  };
  Band bands[Blocks::kTileColumns / B];
  alignas(64) double previousLast[kLineElements];
  double* const begin = columns + h * x0;
  double* const end = columns + h * x1;
  const unsigned head = static_cast<unsigned>(elementsToLine<kLineElements>(begin, kLineElements));
  // Asked for early: a store that misses the caches holds up every store after it.
  prefetchSegments(begin, 0, 1, 1, true);
  prefetchSegments(end - 1, 0, 1, 1, true);
  const auto blockAt = [&](std::size_t x, std::size_t y) {
    return rows + smaller(x, x1 - B) + w * smaller(y, h - B);
  };
  const BlockWalk<Blocks> grid{x0, x0 + (x1 - x0 + B - 1) / B * B, 0, (h + B - 1) / B * B, false};
  walkBlocks(
      grid, [&](std::size_t x, std::size_t y) { prefetchSegments(blockAt(x, y), w, B, B, false); },
      [&](std::size_t x, std::size_t y) {
        const std::size_t xa = smaller(x, x1 - B);
        double* const run = columns + h * xa;
        Band& band = bands[(x - x0) / B % (Blocks::kTileColumns / B)];
        Blocks::exportShiftedBlock(blockAt(x, y), w, run, h, y, smaller(y, h - B), head,
                                   band.first, band.last);
        if (y + B < h) return;
        Blocks::closeShiftedBand(run, h, head, band.first, band.last);
        Blocks::openShiftedBand(run, head, x != x0 && xa == x ? previousLast : nullptr,
                                band.first[0]);
        std::copy(band.last[B - 1], band.last[B - 1] + kLineElements, previousLast);
      });
  Blocks::endShiftedColumns(end, head, previousLast);
  Blocks::endStreaming();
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
