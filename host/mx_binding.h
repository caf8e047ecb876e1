#pragma once
// The mapping bound to the host's array functions.
#include "term/call_plan.h"
#include "term/cimg_config.h"
#include "host_array.h"
#include "mex_api.h"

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

// The import of one argument (the empty image if its class or number of
// dimensions is refused). The host is asked for the dimensions and the
// element block only once the array is accepted.
CImg<float> importMxArray(const mxArray* array, bool vdata, const CallPlan& plan);

// Name fixed by the plug-in's interface: the result image as a host array.
// A new real double host array [height, width, depth, spectrum] holding the
// image, on as many of the plan's threads as pay. std::bad_alloc when the
// host returns no array.
mxArray* makeMatlabArrayFromImage(const CImg<float>& image, const CallPlan& plan);

// A new real double host array for an image of these extents, as the one
// above makes, its elements not yet written (prepareFreshBlock done): for a
// call that makes its result's array before its kernel.
mxArray* makeMatlabArrayFor(const ImageExtents& extents, const CallPlan& plan);
