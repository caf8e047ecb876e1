#pragma once
#include "cimg_config.h"
#include "call_plan.h"
#include "kernel_options.h"

// Name fixed by the plug-in's interface: the volumetric variant's kernel, the ball.
// For every pixel of every channel: the single-precision sum of 1 - I over
// the ball of the given diameter, in the order of visit, mirrored at the
// borders. The result has the input's extents (empty if any extent is 0).
CImg<float> volumeBallTerm(const CImg<float>& input, int diameter);

// The same with the path, instruction set and threads chosen by the caller.
CImg<float> volumeBallTerm(const CImg<float>& input, int diameter, const KernelOptions& options);

// The same within a plan the caller has made for the whole call.
CImg<float> volumeBallTerm(const CImg<float>& input, int diameter, const CallPlan& plan);
