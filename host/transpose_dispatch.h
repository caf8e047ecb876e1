#pragma once
// The table of the host/image transposes' instruction sets, beside the row
// kernels' (term/row_kernel_dispatch.h), which knows no host; both are made
// from the one list of sets in CMakeLists.txt. The set is chosen at run
// time, once per process: the first row that the CPU and the OS run.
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
