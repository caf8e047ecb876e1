#pragma once
// The engine of both kernels, over the image as layer_geometry.h reads it.
// Each output row is the sum, in the order of visit, of the footprint's runs
// of members.
#include <vector>

#include "call_plan.h"
#include "layer_geometry.h"
#include "member_runs.h"

class CancellationPoll;

// Writes every output pixel. `runs` is a non-empty footprint in visit order;
// `path` is Ordered or Integer, as the plan's call has fixed it.
void layerTerm(const float* input, float* output, const LayerGeometry& geometry,
               const std::vector<MemberRun>& runs, const CallPlan& plan, KernelPath path,
               CancellationPoll& cancel);
