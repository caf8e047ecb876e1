#include "cpu_dispatch.h"

// OSMERIC_AVX2_KERNELS is set by the build when it compiles the AVX2 file.
#if defined(OSMERIC_AVX2_KERNELS) && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#define OSMERIC_CAN_DISPATCH_AVX2 1
#else
#define OSMERIC_CAN_DISPATCH_AVX2 0
#endif

bool instructionSetAvailable(InstructionSet set) {
  switch (set) {
    case InstructionSet::Baseline:
      return true;
    case InstructionSet::Avx2:
#if OSMERIC_CAN_DISPATCH_AVX2
      // The runtime checks that the OS saves the wide registers, too.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
      return false;
#endif
  }
  return false;
}

InstructionSet detectedInstructionSet() {
  static const InstructionSet best = instructionSetAvailable(InstructionSet::Avx2)
                                         ? InstructionSet::Avx2
                                         : InstructionSet::Baseline;
  return best;
}

void addSegments(InstructionSet set, const RowSegment* segments, std::size_t count,
                 std::size_t x0, std::size_t pixels, float* rows, std::size_t rowStride) {
#if OSMERIC_CAN_DISPATCH_AVX2
  if (set == InstructionSet::Avx2)
    return avx2::addSegments(segments, count, x0, pixels, rows, rowStride);
#endif
  (void)set;
  baseline::addSegments(segments, count, x0, pixels, rows, rowStride);
}

void addPrefixRuns(InstructionSet set, const PrefixRun* runs, std::size_t count, std::size_t x0,
                   std::size_t pixels, float* row) {
#if OSMERIC_CAN_DISPATCH_AVX2
  if (set == InstructionSet::Avx2) return avx2::addPrefixRuns(runs, count, x0, pixels, row);
#endif
  (void)set;
  baseline::addPrefixRuns(runs, count, x0, pixels, row);
}

bool termsAreIntegers(InstructionSet set, const float* values, std::size_t count, float limit) {
#if OSMERIC_CAN_DISPATCH_AVX2
  if (set == InstructionSet::Avx2) return avx2::termsAreIntegers(values, count, limit);
#endif
  (void)set;
  return baseline::termsAreIntegers(values, count, limit);
}
