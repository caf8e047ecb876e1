/*
 * Builds small images from listed, constant or seeded random values and compares results by
 * extents and bits, with image memory order (x fastest, then y, z and channel) shared by the
 * builders and valuesOf.
 */
#pragma once
// Small helpers for comparing and making images in tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "term/cimg_config.h"

// The list must not hold more than w*h*d*c values, since the copy does not check; a shorter list
// leaves the rest uninitialised.
inline CImg<float> imageOf(int w, int h, int d, int c, std::initializer_list<float> values) {
  CImg<float> image(w, h, d, c);
  std::copy(values.begin(), values.end(), image.data());
  return image;
}

inline CImg<float> filledImage(int w, int h, int d, int c, float value) {
  return CImg<float>(w, h, d, c, value);
}

// The same seed gives the same image within one build, so a kernel and its reference can be
// compared on it.
inline CImg<float> randomImage(int w, int h, int d, int c, unsigned seed) {
  CImg<float> image(w, h, d, c);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (float& v : image) v = unit(random);
  return image;
}

inline bool sameExtents(const CImg<float>& a, const CImg<float>& b) {
  return a.width() == b.width() && a.height() == b.height() && a.depth() == b.depth() &&
         a.spectrum() == b.spectrum();
}

// Equal to the bit, except that any two NaNs match: which payload survives a
// sum of several depends on operand order.
inline ::testing::AssertionResult sameBits(const CImg<float>& actual, const CImg<float>& expected) {
  // Must come first: the loop below indexes both images by the size of expected.
  if (!sameExtents(actual, expected))
    return ::testing::AssertionFailure()
           << "extents " << actual.width() << "x" << actual.height() << "x" << actual.depth()
           << "x" << actual.spectrum() << ", expected " << expected.width() << "x"
           << expected.height() << "x" << expected.depth() << "x" << expected.spectrum();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const float a = actual[i], e = expected[i];
    if (std::isnan(a) && std::isnan(e)) continue;
    // Comparing bits tells -0.0f from 0.0f, which == does not.
    std::uint32_t bitsA, bitsE;
    std::memcpy(&bitsA, &a, sizeof a);
    std::memcpy(&bitsE, &e, sizeof e);
    if (bitsA != bitsE)
      return ::testing::AssertionFailure()
             << "element " << i << ": " << a << " (0x" << std::hex << bitsA << "), expected " << e
             << " (0x" << bitsE << std::dec << ")";
  }
  return ::testing::AssertionSuccess();
}

// Drops the extents, so callers check those separately.
inline std::vector<float> valuesOf(const CImg<float>& image) {
  return std::vector<float>(image.begin(), image.end());
}
