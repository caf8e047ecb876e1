#pragma once
// Rules shared by both kernels: the diameter, the offset range, footprint
// membership and the mirror boundary. Plain arithmetic, no state.
#include <cstdint>

// Above this the square of the diameter no longer fits a signed 32-bit int.
constexpr int kMaxDiameter = 46340;

// Half-open range lo .. hi-1 of offsets examined on every axis.
struct OffsetRange {
  int lo;
  int hi;
  bool empty() const { return lo >= hi; }
};

// Truncation toward zero; NaN, infinities and numbers whose truncation does
// not fit 32 bits give INT32_MIN, which like every diameter <= 0 gives the
// empty footprint.
int diameterFromNumber(float number);

// Name fixed by the plug-in's interface: the offsets examined on every axis.
constexpr OffsetRange footprintBounds(int diameter) {
  if (diameter <= 0) return {0, 0};  // also keeps -INT_MIN out of the formula
  return {-(diameter / 2), (diameter + 1) / 2};
}

// Name fixed by the plug-in's interface: whether an offset is in the footprint.
// s < g*g/4, evaluated in single precision exactly as the sums' order of
// visit was fixed for: g*g as an int, then to float, then times 0.25f. The
// row kernels' small footprints are built by it at compile time.
constexpr bool inFootprint(int squaredLength, int diameter) {
  // Wrapping product: identical to the signed one wherever that is defined.
  const auto square = static_cast<std::int32_t>(static_cast<std::uint32_t>(diameter) *
                                                static_cast<std::uint32_t>(diameter));
  const float threshold = static_cast<float>(square) * 0.25f;
  return static_cast<float>(squaredLength) < threshold;
}

// Largest |component| of a member, or -1 for the empty footprint.
int footprintReach(int diameter);

// Name fixed by the plug-in's interface: the mirror boundary.
// Mirror about the edge pixels, which are not repeated:
//
//      d c b | a b c d | c b a
//       -3-2-1 0 1 2 3  4 5 6      (extent 4)
//
// The extension is periodic with period 2n - 2, so a position any distance
// outside the axis still lands on it, and an axis of one pixel always reads
// position 0. Within one reflection this is -i below 0 and 2n - 2 - i above
// n - 1. The position is 64-bit so that pixel + offset never overflows.
inline int mirrorIndex(std::int64_t i, int n) {
  if (i >= 0 && i < n) return static_cast<int>(i);
  if (n <= 1) return 0;
  const std::int64_t period = 2 * static_cast<std::int64_t>(n) - 2;
  std::int64_t m = i % period;
  if (m < 0) m += period;
  return static_cast<int>(m < n ? m : period - m);
}

// Refuses diameters above kMaxDiameter with CImgArgumentException.
void requireSupportedDiameter(int diameter);
