#pragma once
// Streaming past the caches where a destination's runs do not start on
// cache lines (transpose_impl.h takes these before its grid): staged bands
// of whole runs for the import and the export, and shifted bands for an
// export whose host columns all start at the same place on a line.
// Included once per set, all of internal linkage.
#include "transpose_blocks.h"

namespace {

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

}  // namespace
