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

// The availability checks are built for the baseline: the kernel files are
// built for their sets and must not run before one of these said yes. The
// runtime's checks include that the OS saves the wide registers.
const InstructionSet kTable[] = {
#if OSMERIC_CAN_DISPATCH_X86_EXTENSIONS
    {"avx512", [] { return bool(__builtin_cpu_supports("avx512f")); }, &avx512::rowKernels},
    {"avx2", [] { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); },
     &avx2::rowKernels},
#endif
    {"baseline", [] { return true; }, &baseline::rowKernels},
};

constexpr std::size_t kCount = sizeof kTable / sizeof kTable[0];

}  // namespace

InstructionSetTable instructionSets() { return {kTable, kCount}; }

const InstructionSet& detectedInstructionSet() {
  static const InstructionSet& best = [] () -> const InstructionSet& {
    for (const InstructionSet& set : kTable)
      if (set.available()) return set;
    return kTable[kCount - 1];
  }();
  return best;
}

const InstructionSet& baselineInstructionSet() { return kTable[kCount - 1]; }
