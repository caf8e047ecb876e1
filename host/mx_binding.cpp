/*
 * Feeds host arrays to the shared import and creates the double arrays for results, either filled
 * from an image at once or only prepared for a later export.
 */
#include "mx_binding.h"

#include <new>

#include "host_array.h"
#include "term/timeline.h"

CImg<float> importMxArray(const mxArray* array, bool vdata, const CallPlan& plan) {
  return importHostArray(MxArraySource{array}, vdata, plan);
}

namespace {

mxArray* makeDoubleArray(const std::array<int, 4>& dimensions) {
  mxArray* const array = [&] {
    OSMERIC_TIMELINE_STEP(HostArray);
    return mxCreateNumericArray_700(4, dimensions.data(), mxDOUBLE_CLASS, mxREAL);
  }();
  // A null handle becomes std::bad_alloc here, before either caller hands it to mxGetPr.
  if (!array) throw std::bad_alloc();
  return array;
}

}  // namespace

mxArray* makeMatlabArrayFromImage(const CImg<float>& image, const CallPlan& plan) {
  mxArray* const array = makeDoubleArray(hostDimensionsOfImage(image));
  exportIntoFreshBlock(image, mxGetPr(array), plan);
  return array;
}

mxArray* makeMatlabArrayFor(const ImageExtents& e, const CallPlan& plan) {
  mxArray* const array = makeDoubleArray({static_cast<int>(e.height), static_cast<int>(e.width),
                                          static_cast<int>(e.depth), static_cast<int>(e.spectrum)});
  // Widening the first factor forms the whole product in std::size_t rather than in unsigned.
  prepareFreshBlock(mxGetPr(array), std::size_t{e.width} * e.height * e.depth * e.spectrum, plan);
  return array;
}
