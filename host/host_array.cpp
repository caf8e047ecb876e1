/*
 * Converts between the host's column-major arrays and the float images the kernel works on, in
 * both directions. An import runs in steps that rely on each other: the class and number of
 * dimensions are checked, the extents are derived and bounded, a buffer is allocated, and the
 * typed copy fills it. An export swaps rows and columns back and writes doubles, either for a
 * whole image, for its first columns with the rest transposed as floats, or by widening floats
 * already in host order. The CallPlan passed along supplies the transposes and settles how many
 * threads the split loops here use.
 */
#include "host_array.h"

#include <cstdint>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host_messages.h"
#include "mex_api.h"
#include "term/huge_page_advice.h"
#include "term/image_allocation.h"

namespace {

// Class ids serve as bit positions, so membership in the accepted set is one shift and mask.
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
  // The range test must come before the shift below, since shifting by a negative or too large id
  // is undefined.
  if (numberOfDimensions > 4 || classId < 0 || classId > mxUINT64_CLASS) return false;
  return (kAcceptedClasses >> classId) & 1u;
}

// Host dimensions run rows first, so entry 1 becomes the width and entry 0 the height; both are
// read unconditionally, so the view needs at least two. A 5x7x3 array gives width 7 and height 5,
// with the 3 as spectrum if vdata is set and as depth otherwise. With four dimensions vdata has no
// effect.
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

// A zero extent brings the count to zero, yet the other extents are still held to kMaxHostExtent
// one by one.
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
  // An empty image returns before the block is touched, so its pointer doesn't matter here.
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

// Undoes the swap made on import: height goes first, as the host's row count. Four entries are
// returned even for a flat image, whose depth and spectrum are 1.
std::array<int, 4> hostDimensionsOfImage(const CImg<float>& image) {
  return {static_cast<int>(image._height), static_cast<int>(image._width),
          static_cast<int>(image._depth), static_cast<int>(image._spectrum)};
}

void exportIntoFreshBlock(const CImg<float>& image, double* block, const CallPlan& plan) {
  // The advice goes first because it helps most before the pages are touched by the writes.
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

// Needs split <= w, as columns is an unsigned difference that would wrap. The block receives only
// columns 0 to split - 1, while rest must hold columns * h floats. Both jobs share one run of
// units, so threads are spread over their combined work.
void exportFirstColumnsTransposingTheRest(const CImg<float>& image, double* block,
                                          std::size_t split, float* rest,
                                          const CallPlan& plan) {
  const std::size_t w = image._width, h = image._height, columns = w - split;
  const std::size_t bands = (split + kTransposeTile - 1) / kTransposeTile;
  const std::size_t restBands = (columns + kTransposeTile - 1) / kTransposeTile;
  const TransposeStores stores = transposeStoresFor(image.size() * sizeof(double));
  const TransposeStores restStores = transposeStoresFor(columns * h * sizeof(float));
  const std::size_t threads = threadsFor(plan, bands + restBands,
                                         static_cast<double>(image.size()),
                                         kTransposeElementsPerThread);
  // Units: the export's bands of columns, then the bands of the rest. The
  // rest is the import's transpose the other way round: the image's lines
  // as host columns of w elements from column split on, into rows of h.
  runUnits(bands + restBands, threads, [&](std::size_t, std::size_t first, std::size_t end) {
    // A range of units may straddle both jobs, so both tests can hold. With a tile of 16, w = 100
    // and split = 40 there are 3 + 4 bands; units 2 to 4 export columns 32 to 39 here, then
    // transpose columns 0 to 31 of the rest below.
    if (first < bands)
      plan.transposes->exportDouble(image._data, block, w, h, first * kTransposeTile,
                                    std::min(split, std::min(end, bands) * kTransposeTile),
                                    stores);
    if (end > bands) {
      const std::size_t k0 = (std::max(first, bands) - bands) * kTransposeTile;
      const std::size_t k1 = std::min(columns, (end - bands) * kTransposeTile);
      plan.transposes->importSingle(image._data + split, rest, h, w, k0, k1, restStores);
    }
  });
}

namespace {

// Elements a piece of the widening holds, and a thread's least share.
constexpr std::size_t kWidenPiece = std::size_t{64} << 10;
constexpr double kWidenElementsPerThread = 256.0 * 1024;

// Streaming stores need a 16-byte aligned target, so single elements are written until the block
// reaches one. With 11 elements and a block 8 bytes off, that is 1 element, then 8 streamed, then
// 2 in the tail.
void widenRange(const float* values, double* block, std::size_t first, std::size_t end) {
  std::size_t i = first;
#if defined(__SSE2__)
  for (; i < end && reinterpret_cast<std::uintptr_t>(block + i) % 16 != 0; ++i)
    block[i] = values[i];
  for (; i + 4 <= end; i += 4) {
    // Only the block was aligned above; values may sit anywhere, hence the unaligned load.
    const __m128 four = _mm_loadu_ps(values + i);
    _mm_stream_pd(block + i, _mm_cvtps_pd(four));
    // The conversion reads just the low two floats, so the upper pair is moved down first.
    _mm_stream_pd(block + i + 2, _mm_cvtps_pd(_mm_movehl_ps(four, four)));
  }
  // Streamed stores are weakly ordered; the fence puts them ahead of whatever this thread stores
  // next, such as a signal that its work is done.
  _mm_sfence();
#endif
  // Takes the last elements, up to three after streaming, or the whole range without SSE2.
  for (; i < end; ++i) block[i] = values[i];
}

}  // namespace

void widenIntoBlock(const float* values, double* block, std::size_t count, const CallPlan& plan) {
  const std::size_t pieces = (count + kWidenPiece - 1) / kWidenPiece;
  const std::size_t threads =
      threadsFor(plan, pieces, static_cast<double>(count), kWidenElementsPerThread);
  // The last piece is clipped to count: 150000 elements make 3 pieces of 65536, the third covering
  // 131072 to 149999. Pieces don't overlap, so threads never write the same element.
  runUnits(pieces, threads, [&](std::size_t, std::size_t first, std::size_t end) {
    widenRange(values, block, first * kWidenPiece, std::min(count, end * kWidenPiece));
  });
}
