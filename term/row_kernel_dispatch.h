#pragma once
// The table of the row kernels' instruction sets, beside the transposes'
// (host/transpose_dispatch.h); both are made from the one list of sets in
// CMakeLists.txt. The plug-in runs on its users' machines, so the set is
// chosen at run time, once per call: the first row of the table that the CPU
// and the OS run.
#include <cstddef>

#include "dispatch_table.h"
#include "row_accumulation.h"

struct InstructionSet {
  const char* name;
  // Whether this CPU and OS run the set's kernels.
  bool (*available)();
  const RowKernels* kernels;
};

// Every set this build has, best first; the last is the baseline, which
// every machine runs.
using RowKernelSetTable = DispatchTable<InstructionSet>;
RowKernelSetTable rowKernelSets();

// The best set this CPU runs; the same row for the life of the process.
const InstructionSet& detectedInstructionSet();
const InstructionSet& baselineInstructionSet();
