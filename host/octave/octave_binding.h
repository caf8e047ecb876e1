#pragma once
// The host array mapping bound to GNU Octave's own mex interface, whose
// dimensions are 64-bit. Octave's header, not ours: this binding belongs to
// the Octave plug-in alone.
#include "../../term/cimg_config.h"

#include <mex.h>

// The import of one argument: the empty image for a refused class, a sparse
// array or more than four dimensions. CImgArgumentException for an extent
// that does not fit 32 bits, std::bad_alloc when the buffer cannot be had.
CImg<float> importOctaveArray(const mxArray* array, bool vdata);

// A new real double array [height, width, depth, spectrum] holding the image;
// Octave drops its trailing singleton dimensions.
mxArray* makeOctaveArrayFromImage(const CImg<float>& image);
