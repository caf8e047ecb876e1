#pragma once
// The integer path. When every term 1 - v is an integer and the member count
// times the largest |1 - v| is at most 2^24, every partial sum of a pixel is an
// integer that single precision holds exactly, in any order of visit. Then
// each run of members along x can be read off a row's running sums, and the
// result is bit for bit the ordered sum. Binary masks, label maps and every
// integer class of the host qualify unless their values are very large.
#include <cstddef>

#include "call_plan.h"
#include "layer_geometry.h"
#include "row_accumulation.h"

class CancellationPoll;

// Whether the integer path is the faster one for this footprint: it reads
// two running sums per run where the ordered sum adds every member, with the
// loads shared by several rows. Against the ordered sum of six rows in
// flight it wins from about 8 members per run on; near that the two are even.
bool integerPathPays(int memberCount, int runCount);

// The largest |1 - v| for which the integer path stays exact.
float integerAddendLimit(int memberCount);

// One pass over the `count` values the kernel reads of one channel.
bool integerPathApplies(const RowKernels& kernels, const float* values, std::size_t count,
                        int memberCount);

// Whether the integer path is exact for this image: one pass over the
// values the kernels read, on the call's threads when the image is large.
// The kernel's plan (kernel_plan.h) asks it where the path is in question.
bool integerPathExact(const float* input, const LayerGeometry& geometry, int memberCount,
                      const CallPlan& plan, CancellationPoll& cancel);
