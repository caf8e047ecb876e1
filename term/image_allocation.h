#pragma once
#include "call_plan.h"
#include "cimg_config.h"

// A new, unshared, uncleared image of the given extents, or the empty image
// when their product is 0. Failure raises CImgInstanceException with the
// plug-in's documented message, so the library prints exactly that line.
// Its huge-page advice runs on the plan's threads.
CImg<float> allocateImage(unsigned width, unsigned height, unsigned depth, unsigned spectrum,
                          const CallPlan& plan = planCall(KernelOptions()));
