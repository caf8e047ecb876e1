#include "octave_result.h"

#include <memory>
#include <new>

#include "host/host_array.h"
#include "term/address_space_room.h"

octave_value makeOctaveArrayFromImage(const CImg<float>& image, const CallPlan& plan) {
  const std::array<int, 4> host = hostDimensionsOfImage(image);
  const dim_vector dims(host[0], host[1], host[2], host[3]);
  const std::size_t count = image.size();
  // Asked first, so that a block that cannot be had makes no heap arena.
  if (!roomForHeapBlock(count * sizeof(double))) throw std::bad_alloc();
  // Array<double>(dims) would first write a zero to every element; this
  // block is Octave's own allocator's, which the array frees.
  std::allocator<double> allocator;
  std::unique_ptr<double, void (*)(double*)> block(allocator.allocate(count ? count : 1),
                                                   [](double* p) { ::operator delete(p); });
  exportIntoFreshBlock(image, block.get(), plan);
  const NDArray result(Array<double>(block.get(), dims));
  block.release();  // the array owns it now
  return octave_value(result);
}
