#include "instruction_sets.h"

#include "cpu_checks.h"
#include "instruction_set_list.h"

#define OSMERIC_DECLARE_ROW_KERNELS(set, check) OSMERIC_ROW_KERNELS_OF(set)
OSMERIC_ROW_KERNEL_SETS(OSMERIC_DECLARE_ROW_KERNELS)
OSMERIC_ROW_KERNELS_OF(baseline)
#define OSMERIC_DECLARE_TRANSPOSES(set, check) OSMERIC_TRANSPOSE_KERNELS_OF(set)
OSMERIC_TRANSPOSE_SETS(OSMERIC_DECLARE_TRANSPOSES)
OSMERIC_TRANSPOSE_KERNELS_OF(baseline)

namespace {

bool runsEverywhere() { return true; }

// A set's files are built for it and must not run before their family's
// check, built for the baseline, said yes.
#define OSMERIC_INSTRUCTION_SET_ROW(set, rowCheck, rowKernels, transposeCheck, transposes) \
  {#set, {rowCheck, rowKernels}, {transposeCheck, transposes}},
const InstructionSet kTable[] = {
    OSMERIC_INSTRUCTION_SETS(OSMERIC_INSTRUCTION_SET_ROW)
    {"baseline",
     {runsEverywhere, &baseline::rowKernels},
     {runsEverywhere, &baseline::transposeKernels}},
};

}  // namespace

InstructionSetTable instructionSets() { return {kTable, sizeof kTable / sizeof kTable[0]}; }
