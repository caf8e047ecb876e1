#pragma once
#include "cimg_config.h"

// A new, unshared, uncleared image of the given extents, or the empty image
// when their product is 0. Failure raises CImgInstanceException with the
// plug-in's documented message, so the library prints exactly that line.
CImg<float> allocateImage(unsigned width, unsigned height, unsigned depth, unsigned spectrum);
