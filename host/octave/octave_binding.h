#pragma once
// The host array mapping bound to GNU Octave's own mex interface, whose
// dimensions are 64-bit. Octave's header, not ours: this binding belongs to
// the Octave plug-in alone.
#include "term/cimg_config.h"

#include <new>

#include <mex.h>

// The import of one argument: the empty image for a refused class, a sparse
// array or more than four dimensions. CImgArgumentException for an extent
// that does not fit 32 bits, std::bad_alloc when the buffer cannot be had.
CImg<float> importOctaveArray(const mxArray* array, bool vdata);

// Octave puts "Osmeric: " before every error message of the plug-in, so a
// message passed on to it loses its own.
const char* withoutOsmericPrefix(const char* message);

// Octave reports that it cannot allocate an array as an error of its own;
// the binding passes it on as what it is, a lack of memory.
class OctaveAllocationFailure : public std::bad_alloc {
 public:
  explicit OctaveAllocationFailure(const char* hostMessage);
  const char* what() const noexcept override { return message_; }

 private:
  char message_[512];
};

// A new real double array [height, width, depth, spectrum] holding the image;
// Octave drops its trailing singleton dimensions.
// OctaveAllocationFailure when Octave cannot allocate it.
mxArray* makeOctaveArrayFromImage(const CImg<float>& image);
