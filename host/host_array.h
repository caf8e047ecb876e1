#pragma once
// Host arrays <-> float images, without the host: host arrays are column
// major (row index fastest), images x fastest, so both directions exchange
// the first two axes. Host rows are image lines (y), host columns are x.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "term/cimg_config.h"
#include "transpose_block.h"

// What the import reads of one host array.
struct HostArrayView {
  int classId;             // host class number
  int numberOfDimensions;  // entries 0 and 1 of dimensions are read whatever it says
  const int* dimensions;   // rows, columns, then further dimensions
  const void* elements;    // real (or logical) elements in column order
};

// Element counts and indices are 32-bit in the host's 7.0 API; the 32-bit
// build also forms the buffer's byte size in 32 bits.
constexpr std::uint64_t kMaxHostElements = sizeof(void*) == 4 ? (1ull << 30) : (1ull << 32);
constexpr std::uint64_t kMaxHostExtent = 1ull << 31;

// Logical, double, single and the eight integer classes, up to four dimensions.
bool isImportableHostArray(int classId, int numberOfDimensions);

struct ImageExtents {
  unsigned width, height, depth, spectrum;
};

// With vdata, a three-dimensional array's pages become channels, not slices.
ImageExtents extentsOfHostArray(const HostArrayView& view, bool vdata);

// Refuses, with CImgArgumentException, extents whose element count or one of
// whose extents reaches the limits above.
void requireImportableExtents(const ImageExtents& extents);

// An owning image of the given (checked) extents, its buffer not cleared;
// the extents are kept even when one is 0 and there is no element.
// std::bad_alloc when the buffer cannot be allocated.
CImg<float> allocateImportImage(const ImageExtents& extents);

// Fills the whole (already allocated) image from a host element block,
// converting by the class.
void makeImageFromMatlabData(CImg<float>& image, int classId, const void* elements);

// The one import sequence of every host binding. A binding describes its
// host array through a small source adapter, asked in this order:
//   int numberOfDimensions() const;
//   int classId() const;
//   dimensions() const: rows, columns, then further dimensions, indexable as
//     ints; entries 0 and 1 are read whatever the number of dimensions says;
//   const void* elements(int classId) const: the real (or logical) block in
//     column order.
// The import stops at the class and dimension tests when they refuse the
// array (the empty image), asks for the dimensions only once they pass, and
// for the element block only once the image exists.
template <typename HostArraySource>
CImg<float> importHostArray(const HostArraySource& source, bool vdata) {
  const int numberOfDimensions = source.numberOfDimensions();
  const int classId = source.classId();
  if (!isImportableHostArray(classId, numberOfDimensions)) return CImg<float>();
  const auto dimensions = source.dimensions();
  const HostArrayView shape{classId, numberOfDimensions, &dimensions[0], nullptr};
  const ImageExtents extents = extentsOfHostArray(shape, vdata);
  requireImportableExtents(extents);
  CImg<float> image = allocateImportImage(extents);
  makeImageFromMatlabData(image, classId, source.elements(classId));
  return image;
}

// A view in memory as a source: the arrays of the tests and the fuzzer.
struct HostArrayViewSource {
  const HostArrayView& view;
  int numberOfDimensions() const { return view.numberOfDimensions; }
  int classId() const { return view.classId; }
  const int* dimensions() const { return view.dimensions; }
  const void* elements(int) const { return view.elements; }
};

inline CImg<float> makeImageFromView(const HostArrayView& view, bool vdata) {
  return importHostArray(HostArrayViewSource{view}, vdata);
}

// Host blocks run down the columns, images along the rows: each slice is a
// transpose, copied in square tiles so that neither side strides through
// memory a page at a time.
constexpr std::size_t kTransposeTile = 32;

template <typename T>
void cpMatlabData(CImg<float>& image, const T* block) {
  const std::size_t w = image._width, h = image._height;
  const std::size_t slices = static_cast<std::size_t>(image._depth) * image._spectrum;
  for (std::size_t slice = 0; slice < slices; ++slice) {
    const T* columns = block + h * w * slice;
    float* rows = image._data + w * h * slice;
    for (std::size_t y0 = 0; y0 < h; y0 += kTransposeTile)
      for (std::size_t x0 = 0; x0 < w; x0 += kTransposeTile) {
        const std::size_t yEnd = std::min(h, y0 + kTransposeTile);
        const std::size_t xEnd = std::min(w, x0 + kTransposeTile);
#if OSMERIC_TRANSPOSE_BLOCKS
        if constexpr (kImportsByBlocks<T>)
          if ((yEnd - y0) % 4 == 0 && (xEnd - x0) % 4 == 0) {
            for (std::size_t y = y0; y < yEnd; y += 4)
              for (std::size_t x = x0; x < xEnd; x += 4)
                importBlock4(columns + y + h * x, h, rows + x + w * y, w);
            continue;
          }
#endif
        for (std::size_t y = y0; y < yEnd; ++y)
          for (std::size_t x = x0; x < xEnd; ++x)
            rows[x + w * y] = static_cast<float>(columns[y + h * x]);
      }
  }
}

// The host dimension vector of an exported image: height, width, depth, spectrum.
std::array<int, 4> hostDimensionsOfImage(const CImg<float>& image);

// Writes the whole image, widened to T, into a host block of its element count.
template <typename T>
void populate_maltlab_array(const CImg<float>& image, T* block) {
  const std::size_t w = image._width, h = image._height;
  const std::size_t slices = static_cast<std::size_t>(image._depth) * image._spectrum;
  for (std::size_t slice = 0; slice < slices; ++slice) {
    const float* rows = image._data + w * h * slice;
    T* columns = block + h * w * slice;
    for (std::size_t x0 = 0; x0 < w; x0 += kTransposeTile)
      for (std::size_t y0 = 0; y0 < h; y0 += kTransposeTile) {
        const std::size_t yEnd = std::min(h, y0 + kTransposeTile);
        const std::size_t xEnd = std::min(w, x0 + kTransposeTile);
#if OSMERIC_TRANSPOSE_BLOCKS
        if constexpr (kExportsByBlocks<T>)
          if ((yEnd - y0) % 4 == 0 && (xEnd - x0) % 4 == 0) {
            for (std::size_t x = x0; x < xEnd; x += 4)
              for (std::size_t y = y0; y < yEnd; y += 4)
                exportBlock4(rows + x + w * y, w, columns + y + h * x, h);
            continue;
          }
#endif
        for (std::size_t x = x0; x < xEnd; ++x)
          for (std::size_t y = y0; y < yEnd; ++y)
            columns[y + h * x] = static_cast<T>(rows[x + w * y]);
      }
  }
}
