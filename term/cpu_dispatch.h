#pragma once
// The one place that lists the instruction sets of the row kernels. The
// plug-in runs on its users' machines, so the set is chosen at run time,
// once per call: the first row of the table that the CPU and the OS run.
//
// A new set is one kernel file (row_accumulation_<set>.cpp), one row in
// cpu_dispatch.cpp and one entry in the CMake list of row-kernel files.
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
using InstructionSetTable = DispatchTable<InstructionSet>;
InstructionSetTable instructionSets();

// The best set this CPU runs; the same row for the life of the process.
const InstructionSet& detectedInstructionSet();
const InstructionSet& baselineInstructionSet();
