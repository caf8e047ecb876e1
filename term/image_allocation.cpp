#include "image_allocation.h"

#include <cstdint>
#include <new>

#include "huge_page_advice.h"

CImg<float> allocateImage(unsigned width, unsigned height, unsigned depth, unsigned spectrum) {
  CImg<float> image;
  const std::uint64_t count = static_cast<std::uint64_t>(width) * height * depth * spectrum;
  if (count == 0) return image;
  // The library's own constructor words its failure differently and would
  // print that line first, so the buffer is allocated here.
  float* const data = count <= SIZE_MAX / sizeof(float)
                          ? new (std::nothrow) float[static_cast<std::size_t>(count)]
                          : nullptr;
  if (!data)
    throw CImgInstanceException(
        "[instance(%u,%u,%u,%u,%p,%sshared)] CImg<%s>::CImg() : Failed to allocate memory for "
        "image (%u,%u,%u,%u).",
        0u, 0u, 0u, 0u, static_cast<void*>(nullptr), "non-", "float", width, height, depth,
        spectrum);
  adviseHugePages(data, static_cast<std::size_t>(count) * sizeof(float));
  image._data = data;
  image._width = width;
  image._height = height;
  image._depth = depth;
  image._spectrum = spectrum;
  return image;
}
