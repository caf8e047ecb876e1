#pragma once
// The sum pixel by pixel, each pixel's members in the order of visit, read
// through the mirror tables. Slow, but it needs no workspace beyond those
// tables and finds each run of members as it goes, so it serves diameters
// whose ring and lists the layered kernels could not hold.
#include "call_plan.h"
#include "cancellation.h"
#include "layer_geometry.h"
#include "member_runs.h"

// Output rows are spread over the plan's threads where the work pays.
void directTerm(const float* input, float* output, const LayerGeometry& geometry,
                Footprint footprint, int diameter, const CallPlan& plan,
                CancellationPoll& cancel);
