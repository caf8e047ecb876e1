#pragma once
#include "cimg_config.h"
#include "call_plan.h"
#include "kernel_options.h"

// Name fixed by the plug-in's interface: the planar variant's kernel, the disc.
// For every pixel of the first slice of every channel: the single-precision
// sum of 1 - I over the disc of the given diameter, mirrored at the borders
// of the plane. Channel c of the input becomes slice c of the result, which
// has extents (W, H, C, 1); it is empty when W, H, C or the depth is 0.
CImg<float> planeDiscTerm(const CImg<float>& input, int diameter);

// The same with the path, instruction set and threads chosen by the caller.
CImg<float> planeDiscTerm(const CImg<float>& input, int diameter, const KernelOptions& options);

// The same within a plan the caller has made for the whole call.
CImg<float> planeDiscTerm(const CImg<float>& input, int diameter, const CallPlan& plan);

// The same into a result image the caller has made, of (W, H, C, 1); the
// input's element block may be anything but the result's.
void planeDiscTermInto(const CImg<float>& input, int diameter, const CallPlan& plan,
                             CImg<float>& result);
