#include "image_allocation.h"

#include <cstdint>
#include <new>

#include "address_space_room.h"
#include "huge_page_advice.h"
#include "term_messages.h"

bool allocateImageBuffer(CImg<float>& image, unsigned width, unsigned height, unsigned depth,
                         unsigned spectrum, const CallPlan& plan) {
  const std::uint64_t count = static_cast<std::uint64_t>(width) * height * depth * spectrum;
  if (count > SIZE_MAX / sizeof(float)) return false;
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(float);
  // Asked first, so that a block that cannot be had makes no heap arena.
  if (!roomForHeapBlock(bytes)) return false;
  // The library's own constructor words its failure differently and would
  // print that line first, so the buffer is allocated here.
  float* const data = count ? new (std::nothrow) float[static_cast<std::size_t>(count)] : nullptr;
  if (count && !data) return false;
  adviseHugePages(data, bytes, plan);
  image._data = data;
  image._width = width;
  image._height = height;
  image._depth = depth;
  image._spectrum = spectrum;
  return true;
}

CImg<float> allocateImage(unsigned width, unsigned height, unsigned depth, unsigned spectrum,
                          const CallPlan& plan) {
  CImg<float> image;
  if (static_cast<std::uint64_t>(width) * height * depth * spectrum == 0) return image;
  if (!allocateImageBuffer(image, width, height, depth, spectrum, plan))
    raiseImageAllocationFailure(width, height, depth, spectrum);
  return image;
}
