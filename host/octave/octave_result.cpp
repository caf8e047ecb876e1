#include "octave_result.h"

#include <sys/mman.h>

#include <cstdint>
#include <memory>

#include "host/host_array.h"

namespace {

// A fresh block of this size is a new mapping: asking for huge pages before
// the first write saves most of the page faults, the larger part of the
// time of filling it.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

void preferHugePages(double* block, std::size_t count) {
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t end = begin + count * sizeof(double);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = end & ~(kHugePage - 1);
  if (last > first)  // only advice: the block works either way
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

octave_value makeOctaveArrayFromImage(const CImg<float>& image, const CallPlan& plan) {
  const std::array<int, 4> host = hostDimensionsOfImage(image);
  const dim_vector dims(host[0], host[1], host[2], host[3]);
  const std::size_t count = image.size();
  // Array<double>(dims) would first write a zero to every element; this
  // block is Octave's own allocator's, which the array frees.
  std::allocator<double> allocator;
  std::unique_ptr<double, void (*)(double*)> block(allocator.allocate(count ? count : 1),
                                                   [](double* p) { ::operator delete(p); });
  if (count >= kHugePage / sizeof(double)) preferHugePages(block.get(), count);
  populate_maltlab_array(image, block.get(), plan);
  const NDArray result(Array<double>(block.get(), dims));
  block.release();  // the array owns it now
  return octave_value(result);
}
