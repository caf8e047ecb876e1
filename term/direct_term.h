#pragma once
// The sum pixel by pixel, each pixel's members in the order of visit, read
// through the mirror tables. Slow, but it needs no workspace beyond those
// tables and finds each run of members as it goes, so it serves diameters
// whose ring and lists the layered kernels could not hold.
#include "kernel_options.h"
#include "cancellation.h"
#include "layer_term.h"
#include "member_runs.h"

// Output rows are spread over options.threads threads where the work pays.
void directTerm(const float* input, float* output, const LayerGeometry& geometry,
                Footprint footprint, int diameter, const KernelOptions& options,
                CancellationPoll& cancel);
