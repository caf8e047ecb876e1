#pragma once
// One call R = Osmeric(I, D), the same in every gateway: import both
// arguments, take the diameter from the first element of D, run the
// variant's kernel, export. What differs between hosts is a policy: how an
// argument is read, how the result is handed over, and what each stage's
// failure becomes.
#include <utility>

#include "host_messages.h"
#include "term/cimg_config.h"
#include "term/footprint.h"
#include "term/call_plan.h"
#include "term/kernel_options.h"
#include "term/plane_term.h"
#include "term/timeline.h"
#include "term/volume_term.h"

// The gateway's argument and result slots.
namespace osmeric_slot {
enum Argument { IN_IMAGE = 0, IN_DIAMETER, IN_END };
enum Result { OUT_TERM = 0 };
}  // namespace osmeric_slot

// With kPlanar the pages of a three-dimensional I are channels, each summed
// over a disc; otherwise they are slices of one volume, summed over a ball.
template <bool kPlanar>
CImg<float> variantTerm(const CImg<float>& input, int diameter, const CallPlan& plan) {
  if constexpr (kPlanar)
    return planeDiscTerm(input, diameter, plan);
  else
    return volumeBallTerm(input, diameter, plan);
}

// The sequence asks its host policy, in this order:
//   int argumentCount() const;
//   [[noreturn]] void refuseCall();  too few arguments, or a D with no element;
//   KernelOptions kernelOptions();  the host's options, planned once;
//   CImg<float> importArgument(int slot, bool vdata, const CallPlan& plan);
//   CImg<float> runKernel(const CImg<float>& input, Kernel kernel): returns
//     kernel();
//   void exportResult(const CImg<float>& result, const CallPlan& plan): into
//     the result slot.
// Each stage raises its failure in the host's words or lets it pass. The
// images are locals: they are released newest first, also when an exception
// passes, but for the input image, which goes as soon as the kernel has
// read it. One plan serves every step of the call.
template <bool kPlanar, typename Host>
void osmericCall(Host&& host) {
  using namespace osmeric_slot;
  OSMERIC_TIMELINE_STEP(Call);
  if (host.argumentCount() < IN_END) host.refuseCall();
  const CallPlan plan = [&] {
    OSMERIC_TIMELINE_STEP(Plan);
    return planCall(host.kernelOptions());
  }();
  CImg<float> input = [&] {
    OSMERIC_TIMELINE_STEP(Import);
    return host.importArgument(IN_IMAGE, kPlanar, plan);
  }();
  const CImg<float> parameter = host.importArgument(IN_DIAMETER, true, plan);
  if (parameter.is_empty()) host.refuseCall();
  const int diameter = diameterFromNumber(parameter(0));
  CImg<float> result = [&] {
    OSMERIC_TIMELINE_STEP(Kernel);
    return host.runKernel(input, [&] { return variantTerm<kPlanar>(input, diameter, plan); });
  }();
  // Needed no more once the kernel is done: released before the host array
  // is made, so that a call holds at most the result image and that array.
  {
    OSMERIC_TIMELINE_STEP(Release);
    input.assign();
  }
  {
    OSMERIC_TIMELINE_STEP(Export);
    host.exportResult(result, plan);
  }
  {
    OSMERIC_TIMELINE_STEP(Release);
    result.assign();
  }
}

// The policy of MATLAB's calling convention: argument and result slots of a
// host array handle, the binding's import and export, default options, and
// every failure passing to the caller as raised.
template <typename HostArray, typename Import, typename Export>
struct MexCallHost {
  HostArray** plhs;
  int nrhs;
  const HostArray** prhs;
  Import importArray;
  Export exportImage;

  int argumentCount() const { return nrhs; }
  [[noreturn]] void refuseCall() const { refuseOsmericCall(); }
  KernelOptions kernelOptions() const { return KernelOptions(); }
  CImg<float> importArgument(int slot, bool vdata, const CallPlan& plan) {
    return importArray(prhs[slot], vdata, plan);
  }
  template <typename Kernel>
  CImg<float> runKernel(const CImg<float>&, Kernel kernel) {
    return kernel();
  }
  void exportResult(const CImg<float>& result, const CallPlan& plan) {
    plhs[osmeric_slot::OUT_TERM] = exportImage(result, plan);
  }
};

template <typename HostArray, typename Import, typename Export>
MexCallHost<HostArray, Import, Export> mexCallHost(HostArray* plhs[], int nrhs,
                                                   const HostArray* prhs[], Import importArray,
                                                   Export exportImage) {
  return {plhs, nrhs, prhs, std::move(importArray), std::move(exportImage)};
}
