#pragma once
#include <cstddef>

#include "cimg_config.h"

// A new, unshared, uncleared image of the given extents, or the empty image
// when their product is 0. Failure raises CImgInstanceException with the
// plug-in's documented message, so the library prints exactly that line.
CImg<float> allocateImage(unsigned width, unsigned height, unsigned depth, unsigned spectrum);

// Asks the system to back a new, untouched buffer of the plug-in's own with
// huge pages where it can (Linux's transparent huge pages, which a system
// may grant only to the buffers that ask): a fresh buffer of a GiB is
// otherwise a quarter of a million page faults on first touch. Advice only:
// nothing changes if it is not taken.
void adviseHugePages(void* data, std::size_t bytes);
