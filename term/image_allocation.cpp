#include "image_allocation.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "term_messages.h"

CImg<float> allocateImage(unsigned width, unsigned height, unsigned depth, unsigned spectrum) {
  CImg<float> image;
  const std::uint64_t count = static_cast<std::uint64_t>(width) * height * depth * spectrum;
  if (count == 0) return image;
  // The library's own constructor words its failure differently and would
  // print that line first, so the buffer is allocated here.
  float* const data = count <= SIZE_MAX / sizeof(float)
                          ? new (std::nothrow) float[static_cast<std::size_t>(count)]
                          : nullptr;
  if (!data) raiseImageAllocationFailure(width, height, depth, spectrum);
  adviseHugePages(data, static_cast<std::size_t>(count) * sizeof(float));
  image._data = data;
  image._width = width;
  image._height = height;
  image._depth = depth;
  image._spectrum = spectrum;
  return image;
}

void adviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only the whole huge pages inside the buffer: the advice covers pages,
  // and the allocator's own bookkeeping around the buffer is not ours.
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t last = (begin + bytes) / kHugePage * kHugePage;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data, (void)bytes;
#endif
}
