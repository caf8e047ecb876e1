#pragma once
// The engine of both kernels, over the image as layer_geometry.h reads it.
// Each output row is the sum, in the order of visit, of the footprint's runs
// of members: read off padded rows of addends (the ordered path) or off
// their running sums (the integer path), as the kernel's plan says.
#include "kernel_plan.h"

class CancellationPoll;

// Writes every output pixel, on a plan whose path is Ordered or Integer.
void layeredSums(const KernelPlan& plan, const float* input, float* output,
                 CancellationPoll& cancel);
