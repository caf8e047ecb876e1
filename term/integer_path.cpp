#include "integer_path.h"

float integerTermLimit(int memberCount) {
  // floor(2^24 / count): the terms are integers, so this is the bound itself.
  return memberCount > 0 ? static_cast<float>((1 << 24) / memberCount) : 0.0f;
}

bool integerPathApplies(InstructionSet set, const float* values, std::size_t count,
                        int memberCount) {
  return memberCount > 0 && termsAreIntegers(set, values, count, integerTermLimit(memberCount));
}
