#include "mx_binding.h"

#include <new>

#include "host_array.h"

CImg<float> importHostArray(const mxArray* array, bool vdata) {
  const int numberOfDimensions = mxGetNumberOfDimensions_700(array);
  const int classId = mxGetClassID(array);
  if (!isImportableHostArray(classId, numberOfDimensions)) return CImg<float>();
  const HostArrayView shape{classId, numberOfDimensions, mxGetDimensions_700(array), nullptr};
  const ImageExtents extents = extentsOfHostArray(shape, vdata);
  requireImportableExtents(extents);
  CImg<float> image = allocateImportImage(extents);
  // The element block is asked for only once the image exists.
  const void* elements = classId == mxLOGICAL_CLASS
                             ? static_cast<const void*>(mxGetLogicals(array))
                             : static_cast<const void*>(mxGetPr(array));
  makeImageFromMatlabData(image, classId, elements);
  return image;
}

mxArray* makeMatlabArrayFromImage(const CImg<float>& image) {
  const std::array<int, 4> dimensions = hostDimensionsOfImage(image);
  mxArray* const array = mxCreateNumericArray_700(4, dimensions.data(), mxDOUBLE_CLASS, mxREAL);
  if (!array) throw std::bad_alloc();
  populate_maltlab_array(image, mxGetPr(array));
  return array;
}
