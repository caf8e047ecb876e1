#pragma once
// Host arrays <-> float images, without the host: host arrays are column
// major (row index fastest), images x fastest, so both directions exchange
// the first two axes. Host rows are image lines (y), host columns are x.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "term/cimg_config.h"
#include "term/call_plan.h"
#include "term/parallel_units.h"
#include "term/transpose_kernels.h"

// Name fixed by the plug-in's interface: one host array as the import reads it.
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

// `vdata`, a name fixed by the plug-in's interface: the pages are channels.
// With vdata, a three-dimensional array's pages become channels, not slices.
ImageExtents extentsOfHostArray(const HostArrayView& view, bool vdata);

// Refuses, with CImgArgumentException, extents whose element count or one of
// whose extents reaches the limits above.
void requireImportableExtents(const ImageExtents& extents);

// An owning image of the given (checked) extents, its buffer not cleared;
// the extents are kept even when one is 0 and there is no element.
// std::bad_alloc when the buffer cannot be allocated: the bindings word that
// failure in the host's terms.
CImg<float> allocateImportImage(const ImageExtents& extents, const CallPlan& plan);

// Name fixed by the plug-in's interface: a host element block into an image.
// Fills the whole (already allocated) image from a host element block,
// converting by the class, on as many of the plan's threads as pay.
void makeImageFromMatlabData(CImg<float>& image, int classId, const void* elements,
                             const CallPlan& plan);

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
// for the element block only once the image exists: importShape, then
// importElements (importHostArray, both) or importElementsInto.

// What the import learns of an argument before any buffer is made: whether
// it is accepted, its class and the image's extents.
struct ImportShape {
  bool accepted;
  int classId;
  ImageExtents extents;
};

template <typename HostArraySource>
ImportShape importShape(const HostArraySource& source, bool vdata) {
  const int numberOfDimensions = source.numberOfDimensions();
  const int classId = source.classId();
  if (!isImportableHostArray(classId, numberOfDimensions)) return {false, classId, {}};
  const auto dimensions = source.dimensions();
  const HostArrayView shape{classId, numberOfDimensions, &dimensions[0], nullptr};
  const ImageExtents extents = extentsOfHostArray(shape, vdata);
  requireImportableExtents(extents);
  return {true, classId, extents};
}

// The image of an argument whose shape was asked: the empty image when it
// was refused, else a new image holding its elements.
template <typename HostArraySource>
CImg<float> importElements(const HostArraySource& source, const ImportShape& shape,
                           const CallPlan& plan) {
  if (!shape.accepted) return CImg<float>();
  CImg<float> image = allocateImportImage(shape.extents, plan);
  makeImageFromMatlabData(image, shape.classId, source.elements(shape.classId), plan);
  return image;
}

// The same into a buffer the caller owns, of the extents' element count:
// the image shares it.
template <typename HostArraySource>
CImg<float> importElementsInto(const HostArraySource& source, const ImportShape& shape,
                               float* buffer, const CallPlan& plan) {
  const ImageExtents& e = shape.extents;
  CImg<float> image(buffer, e.width, e.height, e.depth, e.spectrum, true);
  makeImageFromMatlabData(image, shape.classId, source.elements(shape.classId), plan);
  return image;
}

template <typename HostArraySource>
CImg<float> importHostArray(const HostArraySource& source, bool vdata, const CallPlan& plan) {
  return importElements(source, importShape(source, vdata), plan);
}

// A view in memory as a source: the arrays of the tests and the fuzzer.
struct HostArrayViewSource {
  const HostArrayView& view;
  int numberOfDimensions() const { return view.numberOfDimensions; }
  int classId() const { return view.classId; }
  const int* dimensions() const { return view.dimensions; }
  const void* elements(int) const { return view.elements; }
};

inline CImg<float> makeImageFromView(const HostArrayView& view, bool vdata,
                                     const CallPlan& plan) {
  return importHostArray(HostArrayViewSource{view}, vdata, plan);
}

// Host blocks run down the columns, images along the rows: each slice is a
// transpose. The classes that matter for speed (single and double in,
// double out) go through the instruction set's tiled blocks; the others are
// copied in square tiles of this side, so that neither side strides through
// memory a page at a time.
constexpr std::size_t kTransposeTile = 32;

// Destinations of this many bytes or more are written past the caches where
// the instruction set can: they would not stay there anyway, and their
// lines need not be read before they are written.
constexpr std::size_t kStreamedTransposeBytes = std::size_t{4} << 20;

inline TransposeStores transposeStoresFor(std::size_t destinationBytes) {
  return destinationBytes >= kStreamedTransposeBytes ? TransposeStores::Streamed
                                                     : TransposeStores::Cached;
}

// Elements a thread must have to copy for the parallel build to start it,
// and the image below which the copy stays on the calling thread: waking
// workers for a copy of a few milliseconds costs more than it saves.
constexpr double kTransposeElementsPerThread = 256.0 * 1024;
constexpr std::size_t kThreadedTransposeElements = std::size_t{2} << 20;

// Runs copy(slice, first, end) on lines first .. end - 1 along `across` of
// one slice, until every line of every slice is copied. Lines are handed out
// in bands of kTransposeTile, on the plan's threads when the image is large
// enough; a thread's consecutive bands of a slice come in one call.
template <typename Copy>
void forEachTransposeBand(const CImg<float>& image, std::size_t across, const CallPlan& plan,
                          Copy copy) {
  const std::size_t slices = static_cast<std::size_t>(image._depth) * image._spectrum;
  const std::size_t bands = (across + kTransposeTile - 1) / kTransposeTile;
  const std::size_t threads =
      image.size() < kThreadedTransposeElements
          ? 1
          : threadsFor(plan, slices * bands, static_cast<double>(image.size()),
                       kTransposeElementsPerThread);
  runUnits(slices * bands, threads, [&](std::size_t, std::size_t first, std::size_t end) {
    for (std::size_t u = first; u < end;) {
      const std::size_t slice = u / bands, last = std::min(end, (slice + 1) * bands);
      copy(slice, (u - slice * bands) * kTransposeTile,
           std::min(across, (last - slice * bands) * kTransposeTile));
      u = last;
    }
  });
}

// Image lines y0 .. y1 - 1 of one slice from its host columns (h elements
// each), through the plan's transposes: a unit of the import that a caller
// may run on any thread.
template <typename T>
void importLines(const TransposeKernels& transposes, const T* columns, float* rows,
                 std::size_t w, std::size_t h, std::size_t y0, std::size_t y1,
                 TransposeStores stores) {
  if constexpr (std::is_same_v<T, float>) {
    transposes.importSingle(columns, rows, w, h, y0, y1, stores);
  } else if constexpr (std::is_same_v<T, double>) {
    transposes.importDouble(columns, rows, w, h, y0, y1, stores);
  } else {
    for (std::size_t yTile = y0; yTile < y1; yTile += kTransposeTile)
      for (std::size_t xTile = 0; xTile < w; xTile += kTransposeTile) {
        const std::size_t yEnd = std::min(y1, yTile + kTransposeTile);
        const std::size_t xEnd = std::min(w, xTile + kTransposeTile);
        for (std::size_t y = yTile; y < yEnd; ++y)
          for (std::size_t x = xTile; x < xEnd; ++x)
            rows[x + w * y] = static_cast<float>(columns[y + h * x]);
      }
  }
}

// Name fixed by the plug-in's interface: the block of one element type into
// the image.
template <typename T>
void cpMatlabData(CImg<float>& image, const T* block, const CallPlan& plan) {
  const std::size_t w = image._width, h = image._height;
  const TransposeStores stores = transposeStoresFor(image.size() * sizeof(float));
  forEachTransposeBand(image, h, plan, [&](std::size_t slice, std::size_t y0, std::size_t y1) {
    importLines(*plan.transposes, block + h * w * slice, image._data + w * h * slice, w, h, y0,
                y1, stores);
  });
}

// The host dimension vector of an exported image: height, width, depth, spectrum.
std::array<int, 4> hostDimensionsOfImage(const CImg<float>& image);

// Name fixed, misspelling included, by the plug-in's interface: an image into a host block.
// Writes the whole image, widened to double (exactly), into a host block of
// its element count; each band of image columns may run on any of the
// plan's threads.
template <typename T>
void populate_maltlab_array(const CImg<float>& image, T* block, const CallPlan& plan) {
  static_assert(std::is_same_v<T, double>, "the host's result arrays hold doubles");
  const std::size_t w = image._width, h = image._height;
  const TransposeStores stores = transposeStoresFor(image.size() * sizeof(T));
  forEachTransposeBand(image, w, plan, [&](std::size_t slice, std::size_t x0, std::size_t x1) {
    plan.transposes->exportDouble(image._data + w * h * slice, block + h * w * slice, w, h,
                                      x0, x1, stores);
  });
}

// For a one-slice image: its columns 0 .. split - 1 into host columns of
// the block of the whole image, and in the same step its columns from
// split on into `rest` as single-precision host columns (the host's order,
// h elements a column), on as many of the plan's threads as pay.
void exportFirstColumnsTransposingTheRest(const CImg<float>& image, double* block,
                                          std::size_t split, float* rest,
                                          const CallPlan& plan);

// block[i] = values[i] for i < count, exactly, on as many of the plan's
// threads as pay; streamed past the caches where the build's instruction
// set has the stores (x86-64's SSE2).
void widenIntoBlock(const float* values, double* block, std::size_t count, const CallPlan& plan);

// The export into a block the host has just made for it, of the image's
// element count: huge pages are asked for first, since the block is about to
// be overwritten whole, and a host that maps a fresh array per call would
// otherwise fault it in 4 KiB at a time. Then afterResultWritten: the first
// large result of a process readies the second call's memory.
void exportIntoFreshBlock(const CImg<float>& image, double* block, const CallPlan& plan);

// The two halves of it, for a block made before the image is: the advice
// (the block's pages faulted), then the export and afterResultWritten.
void prepareFreshBlock(double* block, std::size_t count, const CallPlan& plan);
void exportIntoPreparedBlock(const CImg<float>& image, double* block, const CallPlan& plan);
