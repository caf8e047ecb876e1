#include "octave_binding.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>

#include "host/host_array.h"

namespace {

// The mapping's extents are 32-bit: a 64-bit extent that does not fit is
// refused, never truncated (2^32 + 5 rows must not read as 5).
int extentAsInt(mwSize extent, int dimension) {
  if (extent < 0 || extent > INT_MAX)
    throw CImgArgumentException(
        "Osmeric: dimension %d of the argument has %lld elements, more than a 32-bit extent "
        "holds.",
        dimension + 1, static_cast<long long>(extent));
  return static_cast<int>(extent);
}

// One argument as the import asks for it, through Octave's mex functions.
struct OctaveArraySource {
  const mxArray* array;
  // More than four dimensions read as five: refused like any of them.
  int numberOfDimensions() const {
    return static_cast<int>(std::min<mwSize>(mxGetNumberOfDimensions(array), 5));
  }
  // A sparse array's data block holds its nonzeros only, not one element per
  // position: it cannot be read as a dense block, and is refused like a
  // class the import does not read.
  int classId() const { return mxIsSparse(array) ? mxUNKNOWN_CLASS : mxGetClassID(array); }
  std::array<int, 4> dimensions() const {
    const int n = numberOfDimensions();  // at least two, at most four once accepted
    const mwSize* dimensions = mxGetDimensions(array);
    std::array<int, 4> extents{1, 1, 1, 1};
    for (int i = 0; i < std::min(n, 4); ++i) extents[i] = extentAsInt(dimensions[i], i);
    return extents;
  }
  // With separate complex storage the data block of a complex array is its
  // real part; mxGetPr would refuse the classes other than double.
  const void* elements(int classId) const {
    return classId == mxLOGICAL_CLASS ? static_cast<const void*>(mxGetLogicals(array))
                                      : mxGetData(array);
  }
};

}  // namespace

const char* withoutOsmericPrefix(const char* message) {
  static const char prefix[] = "Osmeric: ";
  return std::strncmp(message, prefix, sizeof prefix - 1) == 0 ? message + sizeof prefix - 1
                                                                : message;
}

OctaveAllocationFailure::OctaveAllocationFailure(const char* hostMessage) {
  std::snprintf(message_, sizeof message_, "Osmeric: the result array cannot be allocated (%s).",
                withoutOsmericPrefix(hostMessage));
}

CImg<float> importOctaveArray(const mxArray* array, bool vdata) {
  return importHostArray(OctaveArraySource{array}, vdata);
}

mxArray* makeOctaveArrayFromImage(const CImg<float>& image) {
  const std::array<int, 4> host = hostDimensionsOfImage(image);
  const mwSize dimensions[4] = {host[0], host[1], host[2], host[3]};
  mxArray* array = nullptr;
  try {
    array = mxCreateNumericArray(4, dimensions, mxDOUBLE_CLASS, mxREAL);
  } catch (const std::exception& e) {  // for a real double array, only memory fails
    throw OctaveAllocationFailure(e.what());
  }
  if (!array) throw OctaveAllocationFailure("no array");
  populate_maltlab_array(image, mxGetPr(array));
  return array;
}
