#include "footprint.h"

#include <cmath>
#include <limits>

#include "term_messages.h"

int diameterFromNumber(float number) {
  // Both bounds are exact in float; the test is false for NaN.
  if (number >= -2147483648.0f && number < 2147483648.0f) return static_cast<int>(number);
  return std::numeric_limits<int>::min();
}

OffsetRange footprintBounds(int diameter) {
  if (diameter <= 0) return {0, 0};  // also keeps -INT_MIN out of the formula
  return {-(diameter / 2), (diameter + 1) / 2};
}

bool inFootprint(int squaredLength, int diameter) {
  // Wrapping product: identical to the signed one wherever that is defined.
  const auto square = static_cast<std::int32_t>(static_cast<std::uint32_t>(diameter) *
                                                static_cast<std::uint32_t>(diameter));
  const float threshold = static_cast<float>(square) * 0.25f;
  return static_cast<float>(squaredLength) < threshold;
}

int footprintReach(int diameter) { return diameter >= 1 ? (diameter - 1) / 2 : -1; }

void requireSupportedDiameter(int diameter) {
  if (diameter > kMaxDiameter) raiseDiameterTooLarge(diameter, kMaxDiameter);
}
