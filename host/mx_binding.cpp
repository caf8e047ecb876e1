#include "mx_binding.h"

#include <new>

#include "host_array.h"
#include "term/timeline.h"

namespace {

// One argument as the import asks for it, through the host's 7.0 functions.
struct MxArraySource {
  const mxArray* array;
  int numberOfDimensions() const { return mxGetNumberOfDimensions_700(array); }
  int classId() const { return mxGetClassID(array); }
  const int* dimensions() const { return mxGetDimensions_700(array); }
  const void* elements(int classId) const {
    return classId == mxLOGICAL_CLASS ? static_cast<const void*>(mxGetLogicals(array))
                                      : static_cast<const void*>(mxGetPr(array));
  }
};

}  // namespace

CImg<float> importMxArray(const mxArray* array, bool vdata, const CallPlan& plan) {
  return importHostArray(MxArraySource{array}, vdata, plan);
}

mxArray* makeMatlabArrayFromImage(const CImg<float>& image, const CallPlan& plan) {
  const std::array<int, 4> dimensions = hostDimensionsOfImage(image);
  mxArray* const array = [&] {
    OSMERIC_TIMELINE_STEP(HostArray);
    return mxCreateNumericArray_700(4, dimensions.data(), mxDOUBLE_CLASS, mxREAL);
  }();
  if (!array) throw std::bad_alloc();
  exportIntoFreshBlock(image, mxGetPr(array), plan);
  return array;
}
