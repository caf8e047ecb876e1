#pragma once
// MATLAB's call R = Osmeric(I, D). A large input goes into the first half of
// its result's host array, which the call makes before its kernel: the
// host makes (and zeroes) that array anyway, and an image of its own would
// be one more fresh buffer of 4 bytes an element to fault and to unmap.
// The call then holds the host array and the result image, 12 bytes an
// element, as the other order holds at its export. Other calls go through
// osmericCall as every host's do.
#include "host_array.h"
#include "host_messages.h"
#include "mx_binding.h"
#include "osmeric_call.h"
#include "term/footprint.h"
#include "term/huge_page_advice.h"
#include "term/image_allocation.h"

// Inputs below this many elements keep an image of their own: the host's
// queries stay in the order of small calls, and the buffers are small.
constexpr std::size_t kImportIntoResultElements = std::size_t{2} << 20;

// The result's extents, as the variant's kernel makes them.
template <bool kPlanar>
ImageExtents variantResultExtents(const ImageExtents& input) {
  if constexpr (kPlanar)
    return {input.width, input.height, input.spectrum, 1};
  else
    return input;
}

inline std::uint64_t elementCount(const ImageExtents& e) {
  return std::uint64_t{e.width} * e.height * e.depth * e.spectrum;
}

// Whether the input goes into its result's array: accepted, large, and of
// the result's element count (a planar input of several slices is larger).
template <bool kPlanar>
bool importsIntoResult(const ImportShape& shape) {
  const std::uint64_t count = elementCount(shape.extents);
  return shape.accepted && count >= kImportIntoResultElements &&
         elementCount(variantResultExtents<kPlanar>(shape.extents)) == count;
}

template <bool kPlanar>
void variantTermInto(const CImg<float>& input, int diameter, const CallPlan& plan,
                     CImg<float>& result) {
  if constexpr (kPlanar)
    planeDiscTermInto(input, diameter, plan, result);
  else
    volumeBallTermInto(input, diameter, plan, result);
}

// The call of an input whose shape was asked and that goes into its
// result's array. The failures and their order are the other sequence's:
// a refused diameter argument, an unsupported diameter, the result image,
// the host array. The result image comes before the host array, so that
// its failure leaves no host array behind. A failure after the host array
// leaves it to the host, which destroys the arrays of a failed call.
template <bool kPlanar>
void osmericCallIntoResult(mxArray* plhs[], const mxArray* prhs[], const MxArraySource& image,
                           const ImportShape& shape) {
  using namespace osmeric_slot;
  OSMERIC_TIMELINE_STEP(Call);
  const CallPlan plan = [&] {
    OSMERIC_TIMELINE_STEP(Plan);
    return planCall(KernelOptions());
  }();
  const CImg<float> parameter = importMxArray(prhs[IN_DIAMETER], true, plan);
  if (parameter.is_empty()) refuseOsmericCall();
  const int diameter = diameterFromNumber(parameter(0));
  requireSupportedDiameter(diameter);
  const ImageExtents e = variantResultExtents<kPlanar>(shape.extents);
  CImg<float> result = allocateImage(e.width, e.height, e.depth, e.spectrum, plan);
  mxArray* const array = makeMatlabArrayFor(result, plan);
  double* const block = mxGetPr(array);
  {
    CImg<float> input = [&] {
      OSMERIC_TIMELINE_STEP(Import);
      return importElementsInto(image, shape, reinterpret_cast<float*>(block), plan);
    }();
    OSMERIC_TIMELINE_STEP(Kernel);
    variantTermInto<kPlanar>(input, diameter, plan, result);
  }
  {
    OSMERIC_TIMELINE_STEP(Export);
    exportIntoPreparedBlock(result, block, plan);
  }
  plhs[OUT_TERM] = array;
  {
    OSMERIC_TIMELINE_STEP(Release);
    releaseImage(result, plan);
  }
}

template <bool kPlanar>
void osmericMexCall(mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace osmeric_slot;
  if (nrhs < IN_END)
    return osmericCall<kPlanar>(mexCallHost(plhs, nrhs, prhs, importMxArray,
                                            makeMatlabArrayFromImage));
  const MxArraySource image{prhs[IN_IMAGE]};
  const ImportShape shape = importShape(image, kPlanar);
  if (importsIntoResult<kPlanar>(shape))
    return osmericCallIntoResult<kPlanar>(plhs, prhs, image, shape);
  // The first import is the input's, whose shape the host was asked already.
  bool shapeUsed = false;
  const auto importArray = [&](const mxArray* array, bool vdata, const CallPlan& plan) {
    if (shapeUsed) return importMxArray(array, vdata, plan);
    shapeUsed = true;
    return importElements(image, shape, plan);
  };
  osmericCall<kPlanar>(mexCallHost(plhs, nrhs, prhs, importArray, makeMatlabArrayFromImage));
}
