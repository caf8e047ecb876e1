#include "transpose_dispatch.h"

// OSMERIC_X86_TRANSPOSE_KERNELS is set by the build when it compiles the
// transpose files of the x86 sets beyond the baseline.
#if defined(OSMERIC_X86_TRANSPOSE_KERNELS) && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#define OSMERIC_CAN_DISPATCH_X86_TRANSPOSES 1
#else
#define OSMERIC_CAN_DISPATCH_X86_TRANSPOSES 0
#endif

OSMERIC_TRANSPOSE_KERNELS_OF(baseline)
#if OSMERIC_CAN_DISPATCH_X86_TRANSPOSES
OSMERIC_TRANSPOSE_KERNELS_OF(avx2)
OSMERIC_TRANSPOSE_KERNELS_OF(avx512)
#endif

namespace {

// The set's files must not run before the row's check said yes.
const TransposeSet kTable[] = {
#if OSMERIC_CAN_DISPATCH_X86_TRANSPOSES
    {"avx512", cpuRunsAvx512f, &avx512::transposeKernels},
    {"avx2", cpuRunsAvx2, &avx2::transposeKernels},
#endif
    {"baseline", [] { return true; }, &baseline::transposeKernels},
};

}  // namespace

TransposeSetTable transposeSets() { return {kTable, sizeof kTable / sizeof kTable[0]}; }

const TransposeKernels& detectedTransposes() {
  static const TransposeKernels& best = *transposeSets().best().kernels;
  return best;
}
