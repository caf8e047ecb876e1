#include "host_array.h"

#include <new>

namespace {

constexpr int kLogicalClass = 3;
constexpr unsigned kAcceptedClasses = 0xFFC8;  // logical (3) and 6 .. 15

unsigned extentAt(const HostArrayView& view, int entry) {
  return static_cast<unsigned>(view.dimensions[entry]);
}

}  // namespace

bool isImportableHostArray(int classId, int numberOfDimensions) {
  if (numberOfDimensions > 4 || classId < 0 || classId > 15) return false;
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
    throw CImgArgumentException(
        "Osmeric: an image of extents (%u,%u,%u,%u) is refused: its element count reaches the "
        "limit of %lu elements, or one extent reaches %lu.",
        e.width, e.height, e.depth, e.spectrum, static_cast<unsigned long>(kMaxHostElements),
        static_cast<unsigned long>(kMaxHostExtent));
}

CImg<float> allocateImportImage(const ImageExtents& e) {
  CImg<float> image;
  const std::size_t count = static_cast<std::size_t>(e.width) * e.height * e.depth * e.spectrum;
  image._data = count ? new float[count] : nullptr;
  image._width = e.width;
  image._height = e.height;
  image._depth = e.depth;
  image._spectrum = e.spectrum;
  return image;
}

void makeImageFromMatlabData(CImg<float>& image, int classId, const void* block) {
  if (image.size() == 0) return;  // nothing to read
  switch (classId) {
    // Logical elements are bytes; read them as such, whatever value they hold.
    case kLogicalClass: return cpMatlabData(image, static_cast<const unsigned char*>(block));
    case 6: return cpMatlabData(image, static_cast<const double*>(block));
    case 7: return cpMatlabData(image, static_cast<const float*>(block));
    case 8: return cpMatlabData(image, static_cast<const signed char*>(block));
    case 9: return cpMatlabData(image, static_cast<const unsigned char*>(block));
    case 10: return cpMatlabData(image, static_cast<const short*>(block));
    case 11: return cpMatlabData(image, static_cast<const unsigned short*>(block));
    case 12: return cpMatlabData(image, static_cast<const int*>(block));
    case 13: return cpMatlabData(image, static_cast<const unsigned int*>(block));
    case 14: return cpMatlabData(image, static_cast<const long long*>(block));
    case 15: return cpMatlabData(image, static_cast<const unsigned long long*>(block));
    default: return;  // refused before the buffer was made
  }
}

CImg<float> makeImageFromView(const HostArrayView& view, bool vdata) {
  if (!isImportableHostArray(view.classId, view.numberOfDimensions)) return CImg<float>();
  const ImageExtents extents = extentsOfHostArray(view, vdata);
  requireImportableExtents(extents);
  CImg<float> image = allocateImportImage(extents);
  makeImageFromMatlabData(image, view.classId, view.elements);
  return image;
}

std::array<int, 4> hostDimensionsOfImage(const CImg<float>& image) {
  return {static_cast<int>(image._height), static_cast<int>(image._width),
          static_cast<int>(image._depth), static_cast<int>(image._spectrum)};
}
