// The Octave gateway: the volumetric R = Osmeric(I, D), bound to Octave's
// mex interface. Octave 7 aborts the whole process when a C++ exception
// other than std::bad_alloc leaves a plug-in, so every exception is caught
// here, after the call's images are released, and raised again as an Octave
// error with an identifier, which a user can catch with try/catch.
#include <cstdio>
#include <exception>
#include <new>

#include "host/osmeric_call.h"
#include "octave_binding.h"

namespace {

// A fixed buffer: copying the message must not allocate, since the exception
// may be the lack of memory itself.
struct OctaveError {
  const char* identifier = nullptr;
  char message[2048] = {};

  void set(const char* id, const char* text) {
    identifier = id;
    std::snprintf(message, sizeof message, "%s", withoutOsmericPrefix(text));
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs,
                                                                   const mxArray* prhs[]) {
  (void)nlhs;  // the result is stored even when none was asked for
  OctaveError error;
  try {
    osmericCall<false>(plhs, nrhs, prhs, importOctaveArray, makeOctaveArrayFromImage);
    return;
  } catch (const CImgInstanceException& e) {  // the result image's buffer
    error.set("Osmeric:outOfMemory", e.what());
  } catch (const CImgArgumentException& e) {
    error.set("Osmeric:badArgument", e.what());
  } catch (const CImgException& e) {
    error.set("Osmeric:imageLibrary", e.what());
  } catch (const OctaveAllocationFailure& e) {
    error.set("Osmeric:outOfMemory", e.what());
  } catch (const std::bad_alloc&) {
    error.set("Osmeric:outOfMemory", "out of memory for the images of the call.");
  } catch (const std::exception& e) {
    error.set("Osmeric:internal", e.what());
  } catch (...) {
    error.set("Osmeric:internal", "an unknown exception left the call.");
  }
  // Does not return: Octave unwinds to the caller's try/catch.
  mexErrMsgIdAndTxt(error.identifier, "%s", error.message);
}
