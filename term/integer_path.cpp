#include "integer_path.h"

bool integerPathPays(int memberCount, int runCount) {
  return static_cast<long long>(memberCount) > 8 * static_cast<long long>(runCount);
}

float integerTermLimit(int memberCount) {
  // floor(2^24 / count): the terms are integers, so this is the bound itself.
  return memberCount > 0 ? static_cast<float>((1 << 24) / memberCount) : 0.0f;
}

bool integerPathApplies(const RowKernels& kernels, const float* values, std::size_t count,
                        int memberCount) {
  return memberCount > 0 && kernels.termsAreIntegers(values, count, integerTermLimit(memberCount));
}
