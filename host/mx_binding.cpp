#include "mx_binding.h"

#include <new>

#include "host_array.h"
#include "term/timeline.h"

CImg<float> importMxArray(const mxArray* array, bool vdata, const CallPlan& plan) {
  return importHostArray(MxArraySource{array}, vdata, plan);
}

namespace {

mxArray* makeDoubleArrayFor(const CImg<float>& image) {
  const std::array<int, 4> dimensions = hostDimensionsOfImage(image);
  mxArray* const array = [&] {
    OSMERIC_TIMELINE_STEP(HostArray);
    return mxCreateNumericArray_700(4, dimensions.data(), mxDOUBLE_CLASS, mxREAL);
  }();
  if (!array) throw std::bad_alloc();
  return array;
}

}  // namespace

mxArray* makeMatlabArrayFromImage(const CImg<float>& image, const CallPlan& plan) {
  mxArray* const array = makeDoubleArrayFor(image);
  exportIntoFreshBlock(image, mxGetPr(array), plan);
  return array;
}

mxArray* makeMatlabArrayFor(const CImg<float>& image, const CallPlan& plan) {
  mxArray* const array = makeDoubleArrayFor(image);
  prepareFreshBlock(mxGetPr(array), image.size(), plan);
  return array;
}
