#pragma once
// What the tiled transposes of every set share (transpose_impl.h): the
// blocks' parts where a set never streams, the alignment of a block's
// lines, the prefetches, the walk of a grid of blocks and the frame of
// blocks around it. Included once per set, all of internal linkage.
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

}  // namespace
