/*
 * Builds the table of transpose kernels from the list of instruction sets and picks the best row
 * once.
 */
#include "transpose_dispatch.h"

#include "instruction_set_list.h"
#include "term/cpu_checks.h"

#define OSMERIC_DECLARE_TRANSPOSES(set, check) OSMERIC_TRANSPOSE_KERNELS_OF(set)
OSMERIC_TRANSPOSE_SETS(OSMERIC_DECLARE_TRANSPOSES)
OSMERIC_TRANSPOSE_KERNELS_OF(baseline)

namespace {

// The set's files must not run before the row's check said yes.
#define OSMERIC_TRANSPOSE_ROW(set, check) {#set, check, &set::transposeKernels},
// The baseline's check is always true, so a search for a usable row cannot come up empty.
const TransposeSet kTable[] = {
    OSMERIC_TRANSPOSE_SETS(OSMERIC_TRANSPOSE_ROW)
    {"baseline", [] { return true; }, &baseline::transposeKernels},
};

}  // namespace

TransposeSetTable transposeSets() { return {kTable, sizeof kTable / sizeof kTable[0]}; }

const TransposeKernels& detectedTransposes() {
  // Initialised on the first call, even when threads race to it.
  static const TransposeKernels& best = *transposeSets().best().kernels;
  return best;
}
