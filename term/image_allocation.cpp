#include "image_allocation.h"

#include <cstdint>
#include <new>

#include "huge_page_advice.h"

#include "term_messages.h"

CImg<float> allocateImage(unsigned width, unsigned height, unsigned depth, unsigned spectrum,
                          const CallPlan& plan) {
  CImg<float> image;
  const std::uint64_t count = static_cast<std::uint64_t>(width) * height * depth * spectrum;
  if (count == 0) return image;
  // The library's own constructor words its failure differently and would
  // print that line first, so the buffer is allocated here.
  float* const data = count <= SIZE_MAX / sizeof(float)
                          ? new (std::nothrow) float[static_cast<std::size_t>(count)]
                          : nullptr;
  if (!data) raiseImageAllocationFailure(width, height, depth, spectrum);
  adviseHugePages(data, static_cast<std::size_t>(count) * sizeof(float), plan);
  image._data = data;
  image._width = width;
  image._height = height;
  image._depth = depth;
  image._spectrum = spectrum;
  return image;
}
