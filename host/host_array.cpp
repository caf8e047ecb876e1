#include "host_array.h"

#include <new>

#include "host_messages.h"
#include "mex_api.h"
#include "term/huge_page_advice.h"
#include "term/image_allocation.h"

namespace {

constexpr unsigned classBit(mxClassID classId) { return 1u << classId; }

// Logical, the two floating-point classes and the eight integer classes.
constexpr unsigned kAcceptedClasses =
    classBit(mxLOGICAL_CLASS) | classBit(mxDOUBLE_CLASS) | classBit(mxSINGLE_CLASS) |
    classBit(mxINT8_CLASS) | classBit(mxUINT8_CLASS) | classBit(mxINT16_CLASS) |
    classBit(mxUINT16_CLASS) | classBit(mxINT32_CLASS) | classBit(mxUINT32_CLASS) |
    classBit(mxINT64_CLASS) | classBit(mxUINT64_CLASS);

unsigned extentAt(const HostArrayView& view, int entry) {
  return static_cast<unsigned>(view.dimensions[entry]);
}

// The typed copy of a block of the class's element type T.
template <typename T>
void copyAs(CImg<float>& image, const void* block, const CallPlan& plan) {
  cpMatlabData(image, static_cast<const T*>(block), plan);
}

}  // namespace

bool isImportableHostArray(int classId, int numberOfDimensions) {
  if (numberOfDimensions > 4 || classId < 0 || classId > mxUINT64_CLASS) return false;
  return (kAcceptedClasses >> classId) & 1u;
}

ImageExtents extentsOfHostArray(const HostArrayView& view, bool vdata) {
  ImageExtents e{extentAt(view, 1), extentAt(view, 0), 1, 1};
  if (view.numberOfDimensions == 3) {
    (vdata ? e.spectrum : e.depth) = extentAt(view, 2);
  } else if (view.numberOfDimensions == 4) {
    e.depth = extentAt(view, 2);
    e.spectrum = extentAt(view, 3);
  }
  return e;
}

void requireImportableExtents(const ImageExtents& e) {
  const std::uint64_t extents[] = {e.width, e.height, e.depth, e.spectrum};
  bool fits = true;
  std::uint64_t count = 1;
  for (std::uint64_t extent : extents) {
    fits = fits && extent < kMaxHostExtent;
    count = fits ? count * extent : 0;  // at most 2^124 while every extent fits
    fits = fits && count < kMaxHostElements;
  }
  if (!fits)
    refuseImportExtents(e.width, e.height, e.depth, e.spectrum, kMaxHostElements, kMaxHostExtent);
}

CImg<float> allocateImportImage(const ImageExtents& e, const CallPlan& plan) {
  CImg<float> image;
  if (!allocateImageBuffer(image, e.width, e.height, e.depth, e.spectrum, plan))
    throw std::bad_alloc();
  return image;
}

void makeImageFromMatlabData(CImg<float>& image, int classId, const void* block,
                             const CallPlan& plan) {
  if (image.size() == 0) return;  // nothing to read
  switch (classId) {
    // Logical elements are bytes; read them as such, whatever value they hold.
    case mxLOGICAL_CLASS: return copyAs<unsigned char>(image, block, plan);
    case mxDOUBLE_CLASS: return copyAs<double>(image, block, plan);
    case mxSINGLE_CLASS: return copyAs<float>(image, block, plan);
    case mxINT8_CLASS: return copyAs<signed char>(image, block, plan);
    case mxUINT8_CLASS: return copyAs<unsigned char>(image, block, plan);
    case mxINT16_CLASS: return copyAs<short>(image, block, plan);
    case mxUINT16_CLASS: return copyAs<unsigned short>(image, block, plan);
    case mxINT32_CLASS: return copyAs<int>(image, block, plan);
    case mxUINT32_CLASS: return copyAs<unsigned int>(image, block, plan);
    case mxINT64_CLASS: return copyAs<long long>(image, block, plan);
    case mxUINT64_CLASS: return copyAs<unsigned long long>(image, block, plan);
    default: return;  // refused before the buffer was made
  }
}

std::array<int, 4> hostDimensionsOfImage(const CImg<float>& image) {
  return {static_cast<int>(image._height), static_cast<int>(image._width),
          static_cast<int>(image._depth), static_cast<int>(image._spectrum)};
}

void exportIntoFreshBlock(const CImg<float>& image, double* block, const CallPlan& plan) {
  prepareFreshBlock(block, image.size(), plan);
  exportIntoPreparedBlock(image, block, plan);
}

void prepareFreshBlock(double* block, std::size_t count, const CallPlan& plan) {
  adviseHugePages(block, count * sizeof(double), plan);
}

void exportIntoPreparedBlock(const CImg<float>& image, double* block, const CallPlan& plan) {
  populate_maltlab_array(image, block, plan);
  afterResultWritten(image.size() * sizeof(double), plan);
}

void exportFirstColumnsKeepingTheRest(const CImg<float>& image, double* block, std::size_t split,
                                      CImg<float>& rest, const CallPlan& plan) {
  const std::size_t w = image._width, h = image._height, columns = w - split;
  const std::size_t bands = (split + kTransposeTile - 1) / kTransposeTile;
  const std::size_t lineBands = (h + kTransposeTile - 1) / kTransposeTile;
  const TransposeStores stores = transposeStoresFor(image.size() * sizeof(double));
  const std::size_t threads =
      threadsFor(plan, bands + lineBands, static_cast<double>(image.size()),
                 kTransposeElementsPerThread);
  // Units: the export's bands of columns, then the copy's bands of lines.
  runUnits(bands + lineBands, threads, [&](std::size_t, std::size_t first, std::size_t end) {
    if (first < bands)
      plan.transposes->exportDouble(image._data, block, w, h, first * kTransposeTile,
                                    std::min(split, std::min(end, bands) * kTransposeTile),
                                    stores);
    for (std::size_t u = std::max(first, bands); u < end; ++u) {
      const std::size_t y0 = (u - bands) * kTransposeTile;
      for (std::size_t y = y0; y < std::min(h, y0 + kTransposeTile); ++y)
        std::copy(image._data + w * y + split, image._data + w * (y + 1),
                  rest._data + columns * y);
    }
  });
}
