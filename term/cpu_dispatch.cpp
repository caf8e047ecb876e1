#include "cpu_dispatch.h"

// OSMERIC_X86_KERNELS is set by the build when it compiles the AVX2 and
// AVX-512 files.
#if defined(OSMERIC_X86_KERNELS) && (defined(__GNUC__) || defined(__clang__)) && \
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
    case InstructionSet::Avx512:
#if OSMERIC_CAN_DISPATCH_AVX2
      return __builtin_cpu_supports("avx512f");
#else
      return false;
#endif
  }
  return false;
}

InstructionSet detectedInstructionSet() {
  static const InstructionSet best =
      instructionSetAvailable(InstructionSet::Avx512) ? InstructionSet::Avx512
      : instructionSetAvailable(InstructionSet::Avx2) ? InstructionSet::Avx2
                                                      : InstructionSet::Baseline;
  return best;
}

int rowsInFlight(InstructionSet set) {
  switch (set) {
    case InstructionSet::Avx512:
      return avx512::kRowsInFlight;
    case InstructionSet::Avx2:
      return avx2::kRowsInFlight;
    case InstructionSet::Baseline:
      break;
  }
  return baseline::kRowsInFlight;
}

void addSegments(InstructionSet set, const RowSegment* segments, std::size_t count,
                 std::size_t x0, std::size_t pixels, float* rows, std::size_t rowStride) {
#if OSMERIC_CAN_DISPATCH_AVX2
  if (set == InstructionSet::Avx512)
    return avx512::addSegments(segments, count, x0, pixels, rows, rowStride);
  if (set == InstructionSet::Avx2)
    return avx2::addSegments(segments, count, x0, pixels, rows, rowStride);
#endif
  (void)set;
  baseline::addSegments(segments, count, x0, pixels, rows, rowStride);
}

void addPrefixRuns(InstructionSet set, const PrefixRun* runs, std::size_t count, std::size_t x0,
                   std::size_t pixels, float* rows, std::size_t rowStride) {
#if OSMERIC_CAN_DISPATCH_AVX2
  if (set == InstructionSet::Avx512)
    return avx512::addPrefixRuns(runs, count, x0, pixels, rows, rowStride);
  if (set == InstructionSet::Avx2)
    return avx2::addPrefixRuns(runs, count, x0, pixels, rows, rowStride);
#endif
  (void)set;
  baseline::addPrefixRuns(runs, count, x0, pixels, rows, rowStride);
}

bool termsAreIntegers(InstructionSet set, const float* values, std::size_t count, float limit) {
#if OSMERIC_CAN_DISPATCH_AVX2
  if (set == InstructionSet::Avx512) return avx512::termsAreIntegers(values, count, limit);
  if (set == InstructionSet::Avx2) return avx2::termsAreIntegers(values, count, limit);
#endif
  (void)set;
  return baseline::termsAreIntegers(values, count, limit);
}
