#pragma once
// Which kernel computes a call. The layered kernels are the fast ones, but
// their ring of padded layers grows with the image's layers and the
// diameter, and their lists with the square of the diameter; past a budget
// the direct sum takes over, so that no legal diameter, however large,
// makes a call ask for memory out of all proportion to its image.
#include <cstddef>

#include "call_plan.h"
#include "layer_geometry.h"
#include "member_runs.h"

// Bytes the layered kernels would ask for, at most: the run lists and
// schedule, and for each thread its ring and scratch rows, for row kernels
// that run rowsInFlight rows together.
double layeredWorkspaceBytes(const LayerGeometry& geometry, Footprint footprint, int diameter,
                             int rowsInFlight, unsigned threads);

// 512 MiB, or twice the input image where that is more.
double layeredWorkspaceBudget(const LayerGeometry& geometry);

// The most threads the layered kernels may use in this call: the plan's,
// or as many as the budget holds rings for; 0 for the direct sum.
unsigned layeredThreads(const LayerGeometry& geometry, Footprint footprint, int diameter,
                        const CallPlan& plan);

bool takeLayeredKernel(const LayerGeometry& geometry, Footprint footprint, int diameter,
                       const CallPlan& plan);

// Writes every output pixel of a call whose image is not empty, on the path
// fixed here, once, for the whole call: direct or layered, and if layered,
// ordered or integer.
void footprintTerm(const float* input, float* output, const LayerGeometry& geometry,
                   Footprint footprint, int diameter, const CallPlan& plan);
