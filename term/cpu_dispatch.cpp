#include "cpu_dispatch.h"

// OSMERIC_X86_EXTENSION_KERNELS is set by the build when it compiles the
// kernel files of the x86 extension sets beyond the baseline.
#if defined(OSMERIC_X86_EXTENSION_KERNELS) && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#define OSMERIC_CAN_DISPATCH_X86_EXTENSIONS 1
#else
#define OSMERIC_CAN_DISPATCH_X86_EXTENSIONS 0
#endif

OSMERIC_ROW_KERNELS_OF(baseline)
#if OSMERIC_CAN_DISPATCH_X86_EXTENSIONS
OSMERIC_ROW_KERNELS_OF(avx2)
OSMERIC_ROW_KERNELS_OF(avx512)
#endif

namespace {

// The kernel files are built for their sets and must not run before the
// row's check, built for the baseline, said yes.
const InstructionSet kTable[] = {
#if OSMERIC_CAN_DISPATCH_X86_EXTENSIONS
    {"avx512", cpuRunsAvx512f, &avx512::rowKernels},
    {"avx2", cpuRunsAvx2Fma, &avx2::rowKernels},
#endif
    {"baseline", [] { return true; }, &baseline::rowKernels},
};

}  // namespace

#if OSMERIC_CAN_DISPATCH_X86_EXTENSIONS
bool cpuRunsAvx512f() { return __builtin_cpu_supports("avx512f"); }
bool cpuRunsAvx2() { return __builtin_cpu_supports("avx2"); }
bool cpuRunsAvx2Fma() { return cpuRunsAvx2() && __builtin_cpu_supports("fma"); }
#else
bool cpuRunsAvx512f() { return false; }
bool cpuRunsAvx2() { return false; }
bool cpuRunsAvx2Fma() { return false; }
#endif

InstructionSetTable instructionSets() { return {kTable, sizeof kTable / sizeof kTable[0]}; }

const InstructionSet& detectedInstructionSet() {
  static const InstructionSet& best = instructionSets().best();
  return best;
}

const InstructionSet& baselineInstructionSet() { return instructionSets().baseline(); }
