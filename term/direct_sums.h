#pragma once
// The sum pixel by pixel, each pixel's members in the order of visit, read
// through the mirror tables. Slow, but it needs no workspace beyond those
// tables and finds each run of members as it goes, so it serves diameters
// whose ring and lists the layered kernels could not hold.
#include "cancellation.h"
#include "kernel_plan.h"

// Output rows are spread over the plan's threads.
void directSums(const KernelPlan& plan, const float* input, float* output,
                CancellationPoll& cancel);
