#include "row_kernel_dispatch.h"

#include "cpu_checks.h"
#include "instruction_set_list.h"

#define OSMERIC_DECLARE_ROW_KERNELS(set, check) OSMERIC_ROW_KERNELS_OF(set)
OSMERIC_ROW_KERNEL_SETS(OSMERIC_DECLARE_ROW_KERNELS)
OSMERIC_ROW_KERNELS_OF(baseline)

namespace {

// The kernel files are built for their sets and must not run before the
// row's check, built for the baseline, said yes.
#define OSMERIC_ROW_KERNEL_ROW(set, check) {#set, check, &set::rowKernels},
const InstructionSet kTable[] = {
    OSMERIC_ROW_KERNEL_SETS(OSMERIC_ROW_KERNEL_ROW)
    {"baseline", [] { return true; }, &baseline::rowKernels},
};

}  // namespace

RowKernelSetTable rowKernelSets() { return {kTable, sizeof kTable / sizeof kTable[0]}; }

const InstructionSet& detectedInstructionSet() {
  static const InstructionSet& best = rowKernelSets().best();
  return best;
}

const InstructionSet& baselineInstructionSet() { return rowKernelSets().baseline(); }
