#include "footprint.h"

#include <cmath>
#include <limits>

#include "term_messages.h"

int diameterFromNumber(float number) {
  // Both bounds are exact in float; the test is false for NaN.
  if (number >= -2147483648.0f && number < 2147483648.0f) return static_cast<int>(number);
  return std::numeric_limits<int>::min();
}

int footprintReach(int diameter) { return diameter >= 1 ? (diameter - 1) / 2 : -1; }

void requireSupportedDiameter(int diameter) {
  if (diameter > kMaxDiameter) raiseDiameterTooLarge(diameter, kMaxDiameter);
}
