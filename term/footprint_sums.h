#pragma once
// The kernel step: every output pixel of a call whose image is not empty,
// on the path its plan fixed (kernel_plan.h).
#include "cancellation.h"
#include "kernel_plan.h"

void sumOverFootprint(const KernelPlan& plan, const float* input, float* output,
                      CancellationPoll& cancel);
