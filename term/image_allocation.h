#pragma once
// The one allocator of the plug-in's images: the host array's import and
// the kernels' results. Plain new: aligned new needs macOS 10.14, which the
// Intel macOS plug-in does not require.
#include "call_plan.h"
#include "cimg_config.h"

// Gives `image` (which must own no buffer) a new, unshared, uncleared
// buffer of these extents, and the extents, kept even when one is 0 and
// there is no element; advises huge pages for it on the plan's threads.
// False, with `image` left as it was, when the buffer cannot be had: each
// caller raises its own failure.
bool allocateImageBuffer(CImg<float>& image, unsigned width, unsigned height, unsigned depth,
                         unsigned spectrum, const CallPlan& plan);

// A kernel's result: a new image of these extents, or the empty image when
// their product is 0. Failure raises CImgInstanceException with the
// plug-in's documented message, so the library prints exactly that line.
CImg<float> allocateImage(unsigned width, unsigned height, unsigned depth, unsigned spectrum,
                          const CallPlan& plan);
