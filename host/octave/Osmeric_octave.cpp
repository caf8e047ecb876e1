// The Octave gateway, through Octave's native interface: R = Osmeric(I, D)
// with the deliverable's variant. The arguments are read where Octave holds
// them and the result is written once, into the array that is returned.
// Every failure becomes one Octave error once the call's images are
// released; Ctrl-C stops the kernel and reaches Octave as its interrupt,
// and so does a termination, which then ends Octave.
#include <new>

#include <octave/oct.h>

#include "host/host_array.h"
#include "host/osmeric_call.h"
#include "octave_interrupt.h"
#include "octave_messages.h"
#include "octave_result.h"
#include "octave_value_source.h"
#include "osmeric_help.h"  // generated from host/Osmeric.m

namespace {

// The deliverable's variant, fixed when it is built.
constexpr bool kPlanar = OSMERIC_PLANAR != 0;

// The result's size in the user's order, from the input image.
void resultExtentsOf(const CImg<float>& input, long long (&extents)[4]) {
  const long long h = input.height(), w = input.width(), d = input.depth(),
                  c = input.spectrum();
  if (kPlanar) {
    extents[0] = h, extents[1] = w, extents[2] = c, extents[3] = 1;
  } else {
    extents[0] = h, extents[1] = w, extents[2] = d, extents[3] = c;
  }
}

// The call's policy in Octave: arguments read where Octave holds them, the
// kernel stopped by Ctrl-C, and each stage's failure an OctaveCallError of
// its own.
struct OctaveCallHost {
  const octave_value_list& args;
  octave_value result;

  int argumentCount() const { return args.length(); }
  [[noreturn]] void refuseCall() const { throw callRefused(); }

  KernelOptions kernelOptions() const {
    KernelOptions options;
    options.cancellation = octaveInterruptCheck();
    return options;
  }

  CImg<float> importArgument(int slot, bool vdata, const CallPlan& plan) const {
    const octave_value& value = args(slot);
    const char* const name = kArgumentNames[slot];
    try {
      return importHostArray(OctaveValueSource{value, nullptr}, vdata, plan);
    } catch (const ExtentTooLarge& e) {
      throw argumentExtentTooLarge(name, value.dims(), e.dimension, e.extent);
    } catch (const CImgArgumentException&) {  // the element count
      throw argumentTooLarge(name, value.dims());
    } catch (const std::bad_alloc&) {
      throw argumentOutOfMemory(name, value.dims());
    }
  }

  template <typename Kernel>
  CImg<float> runKernel(const CImg<float>& input, Kernel kernel) const {
    try {
      return kernel();
    } catch (const CImgInstanceException& e) {  // the result image's buffer
      long long extents[4];
      resultExtentsOf(input, extents);
      throw resultImageOutOfMemory(extents, e.what());
    } catch (const CImgArgumentException& e) {
      throw kernelRefused(e.what());
    } catch (const std::bad_alloc&) {
      throw kernelOutOfMemory();
    }
  }

  void exportResult(const CImg<float>& image, const CallPlan& plan) {
    try {
      result = makeOctaveArrayFromImage(image, plan);
    } catch (const std::bad_alloc&) {
      const long long extents[4] = {image.height(), image.width(), image.depth(),
                                    image.spectrum()};
      throw resultArrayOutOfMemory(extents);
    }
  }
};

}  // namespace

DEFUN_DLD(Osmeric, args, , kOsmericHelp) {
  // Octave reports the error; the library's own line on standard error
  // would tell it twice. The mode is this plug-in's copy of the library's.
  cimg_library::cimg::exception_mode(0);
  OctaveCallError failure = internalFailure("");  // each handler that ends the call sets it
  for (;;) {
    handOctaveItsSignals();
    bool stopped = false;
    bool interrupted = false;
    try {
      OctaveCallHost host{args, octave_value()};
      osmericCall<kPlanar>(host);
      return ovl(host.result);
    } catch (const OctaveCallError& e) {
      failure = e;
    } catch (const KernelCancelled&) {
      stopped = true;
    } catch (const octave::interrupt_exception&) {  // from Octave's own loops
      interrupted = true;
    } catch (const std::bad_alloc&) {
      failure = callOutOfMemory();
    } catch (const CImgException& e) {
      failure = imageLibraryFailure(e.what());
    } catch (const std::exception& e) {
      failure = internalFailure(e.what());
    }
    // Outside the handlers: the exception objects and every image are gone.
    if (interrupted) raiseOctaveInterrupt();
    if (!stopped) break;
    handOctaveTheStop();
  }
  error_with_id(failure.identifier(), "%s", failure.what());
}
