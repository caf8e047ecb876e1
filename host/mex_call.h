#pragma once
// MATLAB's call R = Osmeric(I, D). A large one-channel plane goes through
// its result's host array, which the call makes before its kernel: the
// host makes (and zeroes) that array anyway, 8 bytes an element, room for
// the input image in its first half and the result image in its second.
// Images of their own would be two more fresh buffers, 4 bytes an element
// each, to fault and to unmap. The export then writes the first half of
// the host columns over the input image, from the result image in the
// second half, and in the same step transposes the result image's other
// columns into a buffer of their own (single-precision host columns, 2
// bytes an element), which it then widens into the rest of the host array.
// A call holds 10 bytes an element and the kernel's workspace, where the
// other order holds 8 and the workspace, then 12. Other calls go through
// osmericCall as every host's do.
#include <cstdint>
#include <new>

#include "host_array.h"
#include "host_messages.h"
#include "mx_binding.h"
#include "osmeric_call.h"
#include "term/footprint.h"
#include "term/huge_page_advice.h"
#include "term/image_allocation.h"
#include "term/kernel_plan.h"
#include "term/layer_geometry.h"
#include "term/row_accumulation.h"

// Planes below this many elements keep images of their own: the host's
// queries stay in the order of small calls, and the buffers are small.
inline constexpr std::size_t kThroughResultElements = std::size_t{2} << 20;

// Whether a planar call's input may go through its result's array:
// accepted, large, one slice in one channel (its result's extents), and
// both halves of the array as aligned as the array.
inline bool mayGoThroughResult(const ImportShape& shape) {
  const ImageExtents& e = shape.extents;
  const std::uint64_t count = std::uint64_t{e.width} * e.height;
  return shape.accepted && e.depth == 1 && e.spectrum == 1 && e.width >= 2 &&
         count >= kThroughResultElements && count % 16 == 0;
}

// And whether it does: the kernel's workspace at most the buffer of the
// result's last columns, so that the call holds no more than the other
// order's 12 bytes an element.
inline bool goesThroughResult(const ImportShape& shape, int diameter, const CallPlan& plan) {
  const ImageExtents& e = shape.extents;
  const std::size_t w = e.width, plane = w * e.height;
  const LayerGeometry geometry{static_cast<int>(e.width), 1, static_cast<int>(e.height), 1, w,
                               plane, w, plane};
  const double workspace = layeredWorkspaceBytes(geometry, Footprint::Disc, diameter,
                                                 plan.rowKernels->rowsInFlight, plan.maxThreads);
  return workspace <= static_cast<double>(e.width / 2) * e.height * sizeof(float);
}

// The first import of a call is its input's, whose shape the host was asked
// already: osmericCall's policy with that import.
inline auto importAfterShape(const MxArraySource& image, const ImportShape& shape) {
  return [&image, &shape, shapeUsed = false](const mxArray* array, bool vdata,
                                              const CallPlan& plan) mutable {
    if (shapeUsed) return importMxArray(array, vdata, plan);
    shapeUsed = true;
    return importElements(image, shape, plan);
  };
}

// The planar call of an input whose shape was asked. The failures and
// their order are the other sequence's: a refused diameter argument, an
// unsupported diameter, then memory (the buffer of the last columns, then
// the host array, so that neither failure leaves a host array behind).
// A failure after the host array leaves it to the host, which destroys the
// arrays of a failed call.
inline void osmericCallThroughResult(mxArray* plhs[], int nrhs, const mxArray* prhs[],
                                     const MxArraySource& image, const ImportShape& shape) {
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
  if (!goesThroughResult(shape, diameter, plan)) {
    // osmericCall's, the diameter argument read again.
    return osmericCall<true>(
        mexCallHost(plhs, nrhs, prhs, importAfterShape(image, shape), makeMatlabArrayFromImage));
  }
  const std::size_t w = shape.extents.width, h = shape.extents.height, plane = w * h;
  const std::size_t split = w / 2;  // host columns 0 .. split - 1 fill the first half at most
  CImg<float> lastColumns;
  if (!allocateImageBuffer(lastColumns, w - split, h, 1, 1, plan)) throw std::bad_alloc();
  mxArray* const array = makeMatlabArrayFor(shape.extents, plan);
  double* const block = mxGetPr(array);
  float* const halves = reinterpret_cast<float*>(block);
  CImg<float> result(halves + plane, w, h, 1, 1, true);
  {
    CImg<float> input = [&] {
      OSMERIC_TIMELINE_STEP(Import);
      return importElementsInto(image, shape, halves, plan);
    }();
    OSMERIC_TIMELINE_STEP(Kernel);
    planeDiscTermInto(input, diameter, plan, result);
  }
  {
    OSMERIC_TIMELINE_STEP(Export);
    exportFirstColumnsTransposingTheRest(result, block, split, lastColumns.data(), plan);
    widenIntoBlock(lastColumns.data(), block + h * split, lastColumns.size(), plan);
    afterResultWritten(plane * sizeof(double), plan);
  }
  plhs[OUT_TERM] = array;
  {
    OSMERIC_TIMELINE_STEP(Release);
    lastColumns.assign();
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
  if (kPlanar && mayGoThroughResult(shape))
    return osmericCallThroughResult(plhs, nrhs, prhs, image, shape);
  osmericCall<kPlanar>(
      mexCallHost(plhs, nrhs, prhs, importAfterShape(image, shape), makeMatlabArrayFromImage));
}
