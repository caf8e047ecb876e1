// The Octave gateway, through Octave's native interface: R = Osmeric(I, D)
// with the deliverable's variant. The arguments are read where Octave holds
// them and the result is written once, into the array that is returned.
// Every failure becomes one Octave error once the call's images are
// released; Ctrl-C stops the kernel and reaches Octave as its interrupt,
// and so does a termination, which then ends Octave.
#include <climits>
#include <cstdio>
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

constexpr const char* kUsage =
    "Osmeric: expected R = Osmeric(I, D), with an image I and a diameter D whose first "
    "element is a logical or numeric value.";

struct Argument {
  const octave_value& value;
  const char* name;  // as the messages call it
};

CImg<float> importArgument(const Argument& argument, bool vdata) {
  try {
    return importHostArray(OctaveValueSource{argument.value, nullptr}, vdata);
  } catch (const ExtentTooLarge& e) {
    throw OctaveCallError(kBadArgument,
                          "Osmeric: %s, of size %s, is refused: its dimension %d has %lld "
                          "elements, more than the %d an extent can have.",
                          argument.name, sizeTextOf(argument.value.dims()).text,
                          e.dimension + 1, e.extent, INT_MAX);
  } catch (const CImgArgumentException&) {  // the element count
    throw OctaveCallError(kBadArgument,
                          "Osmeric: %s, of size %s, is refused: it has %.0f elements, more "
                          "than the %llu a call can take.",
                          argument.name, sizeTextOf(argument.value.dims()).text,
                          static_cast<double>(argument.value.dims().safe_numel()),
                          static_cast<unsigned long long>(kMaxHostElements - 1));
  } catch (const std::bad_alloc&) {
    const double elements = static_cast<double>(argument.value.dims().safe_numel());
    throw OctaveCallError(kOutOfMemory,
                          "Osmeric: out of memory: the single-precision copy of %s, of size "
                          "%s (%s), could not be allocated.",
                          argument.name, sizeTextOf(argument.value.dims()).text,
                          bytesTextOf(4 * elements).text);
  }
}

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

double countOf(const long long (&extents)[4]) {
  return static_cast<double>(extents[0]) * extents[1] * extents[2] * extents[3];
}

CImg<float> termOf(const CImg<float>& input, int diameter) {
  KernelOptions options;
  options.cancellation = octaveInterruptCheck();
  try {
    return variantTerm<kPlanar>(input, diameter, options);
  } catch (const CImgInstanceException& e) {  // the result image's buffer
    long long extents[4];
    resultExtentsOf(input, extents);
    throw OctaveCallError(kOutOfMemory,
                          "Osmeric: out of memory: the result image, %s single (%s), could not "
                          "be allocated: %s",
                          sizeTextOf(extents).text, bytesTextOf(4 * countOf(extents)).text,
                          e.what());
  } catch (const CImgArgumentException& e) {
    throw OctaveCallError(kBadArgument, "Osmeric: %s", withoutOsmericPrefix(e.what()));
  } catch (const std::bad_alloc&) {
    throw OctaveCallError(kOutOfMemory,
                          "Osmeric: out of memory: the kernel's working buffers could not be "
                          "allocated.");
  }
}

octave_value exportResult(const CImg<float>& result) {
  try {
    return makeOctaveArrayFromImage(result);
  } catch (const std::bad_alloc&) {
    const long long extents[4] = {result.height(), result.width(), result.depth(),
                                  result.spectrum()};
    throw OctaveCallError(kOutOfMemory,
                          "Osmeric: out of memory: the result array, %s double (%s), could not "
                          "be allocated.",
                          sizeTextOf(extents).text, bytesTextOf(8 * countOf(extents)).text);
  }
}

// The images are locals: they are released newest first, also when an
// exception passes, but for the input image, which goes as soon as the
// kernel has read it.
octave_value osmericCall(const octave_value_list& args) {
  using namespace osmeric_slot;
  if (args.length() < IN_END) throw OctaveCallError(kBadArgument, "%s", kUsage);
  CImg<float> input = importArgument({args(IN_IMAGE), "the image I"}, kPlanar);
  const CImg<float> parameter = importArgument({args(IN_DIAMETER), "the diameter argument D"}, true);
  if (parameter.is_empty()) throw OctaveCallError(kBadArgument, "%s", kUsage);
  const int diameter = diameterFromNumber(parameter(0));
  const CImg<float> result = termOf(input, diameter);
  // Needed no more once the kernel is done: released before the host array
  // is made, so that a call holds at most the result image and that array.
  input.assign();
  return exportResult(result);
}

}  // namespace

DEFUN_DLD(Osmeric, args, , kOsmericHelp) {
  // Octave reports the error; the library's own line on standard error
  // would tell it twice. The mode is this plug-in's copy of the library's.
  cimg_library::cimg::exception_mode(0);
  const char* identifier = nullptr;
  char message[2048];
  for (;;) {
    handOctaveItsSignals();
    bool stopped = false;
    bool interrupted = false;
    try {
      return ovl(osmericCall(args));
    } catch (const OctaveCallError& e) {
      identifier = e.identifier();
      std::snprintf(message, sizeof message, "%s", e.what());
    } catch (const KernelCancelled&) {
      stopped = true;
    } catch (const octave::interrupt_exception&) {  // from Octave's own loops
      interrupted = true;
    } catch (const std::bad_alloc&) {
      identifier = kOutOfMemory;
      std::snprintf(message, sizeof message, "Osmeric: out of memory.");
    } catch (const CImgException& e) {
      identifier = "Osmeric:imageLibrary";
      std::snprintf(message, sizeof message, "Osmeric: %s", withoutOsmericPrefix(e.what()));
    } catch (const std::exception& e) {
      identifier = "Osmeric:internal";
      std::snprintf(message, sizeof message, "Osmeric: %s", withoutOsmericPrefix(e.what()));
    }
    // Outside the handlers: the exception objects and every image are gone.
    if (interrupted) raiseOctaveInterrupt();
    if (!stopped) break;
    handOctaveTheStop();
  }
  error_with_id(identifier, "%s", message);
}
