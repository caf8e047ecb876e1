// The whole call in Octave (octave_bench.m): the floor of an Octave call
// that returns a fresh double array of its argument's size: R = octave_floor(I) fills R with 1 - I, I single, read in
// place. octave_floor(I, "once") allocates R as the plug-in does, written
// once with the plug-in's huge-page advice; plain, Octave's NDArray(dims)
// zeroes it first.
#include <memory>

#include <octave/oct.h>

#include "term/huge_page_advice.h"

namespace {

void fill(const float* in, double* out, octave_idx_type n) {
  for (octave_idx_type i = 0; i < n; ++i) out[i] = 1.0 - static_cast<double>(in[i]);
}

}  // namespace

DEFUN_DLD(octave_floor, args, , "R = octave_floor(I[, \"once\"]): 1 - I of a single I") {
  const FloatNDArray input = args(0).float_array_value();
  const octave_idx_type n = input.numel();
  if (args.length() > 1) {
    double* block = std::allocator<double>().allocate(n ? n : 1);
    adviseHugePages(block, n * sizeof(double), planCall(KernelOptions()));
    fill(input.data(), block, n);
    return ovl(NDArray(Array<double>(block, input.dims())));
  }
  NDArray result(input.dims());
  fill(input.data(), result.fortran_vec(), n);
  return ovl(result);
}
