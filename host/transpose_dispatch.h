#pragma once
// The one place that lists the instruction sets of the host/image
// transposes, in the manner of the kernels' table (term/cpu_dispatch.h),
// which knows no host. The set is chosen at run time, once per process: the
// first row that the CPU and the OS run.
//
// A new set is one file (transpose_<set>.cpp), one row in
// transpose_dispatch.cpp and one entry in the CMake list of transpose files.
#include <cstddef>

#include "term/dispatch_table.h"
#include "transpose_kernels.h"

struct TransposeSet {
  const char* name;
  // Whether this CPU and OS run the set's transposes.
  bool (*available)();
  const TransposeKernels* kernels;
};

// Every set this build has, best first; the last is the baseline, which
// every machine runs.
using TransposeSetTable = DispatchTable<TransposeSet>;
TransposeSetTable transposeSets();

// The transposes of the best set this CPU runs; the same for the life of
// the process.
const TransposeKernels& detectedTransposes();
