#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "term/plane_term.h"
#include "term/volume_term.h"
#include "image_testing.h"
#include "reference_term.h"

namespace {

using Values = std::vector<float>;
// The smallest int, whose negation does not fit in an int, so a kernel has to turn it away before
// doing arithmetic on it.
constexpr int kNoDiameter = std::numeric_limits<int>::min();

// The counts fit members at a squared distance below g*g/4. For g=3 that is 2.25, which drops the
// 8 corners of the 3x3x3 cube and leaves 19. Mirroring does not repeat the edge: on an axis of
// extent 2, position -1 reads 1 and position 2 reads 0. In the mirror case, voxel (0,0,0) thus
// meets the single 1 through both dx=-1 and dx=1 and gets 19 - 2 = 17.
TEST(VolumeBallTerm, HandComputedCases) {
  const struct {
    const char* name;
    CImg<float> input;
    int diameter;
    Values expected;
  } cases[] = {
      {"zeros 3^3, g=3: the 19 members", filledImage(3, 3, 3, 1, 0), 3, Values(27, 19.0f)},
      {"zeros 4^3, g=4: the full cube", filledImage(4, 4, 4, 1, 0), 4, Values(64, 27.0f)},
      {"zeros 4^3, g=5", filledImage(4, 4, 4, 1, 0), 5, Values(64, 81.0f)},
      {"ones give 0", filledImage(3, 2, 2, 1, 1), 5, Values(12, 0.0f)},
      {"mirror reads count twice", imageOf(2, 2, 2, 1, {0, 1, 0, 0, 0, 0, 0, 0}), 3,
       {17, 18, 15, 17, 15, 17, 19, 15}},
      {"channels are independent", imageOf(2, 2, 2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}),
       3, {19, 19, 19, 19, 19, 19, 19, 19, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"g=2 is 1 - I", imageOf(3, 1, 1, 1, {0.25f, 0.5f, 2.0f}), 2, {0.75f, 0.5f, -1.0f}},
      {"g=1 is 1 - I at depth 1", imageOf(2, 1, 1, 1, {-3.0f, 1.0f}), 1, {4.0f, 0.0f}},
      {"one voxel, g=3: every member reads it", filledImage(1, 1, 1, 1, 0), 3, {19}},
      {"one voxel, g=9", filledImage(1, 1, 1, 1, 0.5f), 9, {194.5f}},
      {"depth 1, g=3: the z reflection folds back onto the slice", filledImage(3, 3, 1, 1, 0), 3,
       Values(9, 19.0f)},
      {"g=0 gives zeros", randomImage(3, 2, 2, 2, 1), 0, Values(24, 0.0f)},
      {"negative g gives zeros", randomImage(2, 2, 1, 1, 2), -7, Values(4, 0.0f)},
      {"g from NaN gives zeros", randomImage(2, 2, 1, 1, 3), kNoDiameter, Values(4, 0.0f)},
  };
  for (const auto& c : cases) {
    const CImg<float> r = volumeBallTerm(c.input, c.diameter);
    EXPECT_TRUE(sameExtents(r, c.input)) << c.name;
    EXPECT_EQ(valuesOf(r), c.expected) << c.name;
  }
}

// The result has one slice per input channel and a spectrum of 1, so its extents are listed apart
// from the input's. In the slice case the zeros of channel 0 and the ones of channel 1 lie in
// slice 0 and give 9 and 0; reading slice 1 would swap them.
TEST(PlaneDiscTerm, HandComputedCases) {
  const struct {
    const char* name;
    CImg<float> input;
    int diameter;
    int w, h, d;
    Values expected;
  } cases[] = {
      {"g=2 is 1 - I", imageOf(3, 1, 1, 1, {0.25f, 0.5f, 2.0f}), 2, 3, 1, 1, {0.75f, 0.5f, -1.0f}},
      {"zeros 4x4, g=5", filledImage(4, 4, 1, 1, 0), 5, 4, 4, 1, Values(16, 21.0f)},
      {"zeros 3x3, g=6", filledImage(3, 3, 1, 1, 0), 6, 3, 3, 1, Values(9, 25.0f)},
      {"ones give 0", filledImage(3, 3, 1, 1, 1), 3, 3, 3, 1, Values(9, 0.0f)},
      {"mirror reads count twice, g=3", imageOf(2, 2, 1, 1, {0, 1, 0, 0}), 3, 2, 2, 1, {7, 8, 5, 7}},
      {"g=4 is the same 3x3 square", imageOf(2, 2, 1, 1, {0, 1, 0, 0}), 4, 2, 2, 1, {7, 8, 5, 7}},
      {"only slice 0, channels become slices",
       imageOf(2, 2, 2, 2, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}), 3, 2, 2, 2,
       {9, 9, 9, 9, 0, 0, 0, 0}},
      {"one pixel, g=7: every member reads it", filledImage(1, 1, 1, 1, 0), 7, 1, 1, 1, {37}},
      {"g=-1 gives zeros", randomImage(2, 3, 2, 2, 4), -1, 2, 3, 2, Values(12, 0.0f)},
  };
  for (const auto& c : cases) {
    const CImg<float> r = planeDiscTerm(c.input, c.diameter);
    EXPECT_EQ(r.width(), c.w) << c.name;
    EXPECT_EQ(r.height(), c.h) << c.name;
    EXPECT_EQ(r.depth(), c.d) << c.name;
    EXPECT_EQ(r.spectrum(), 1) << c.name;
    EXPECT_EQ(valuesOf(r), c.expected) << c.name;
  }
}

TEST(PlaneDiscTerm, AddsInTheOrderOfVisit) {
  // dy outer, dx inner: 1 + 16777216 rounds back to 16777216 at every step.
  CImg<float> input = filledImage(3, 3, 1, 1, 0);
  // Makes the term at (1, 0) equal 1 + 16777215 = 2^24. It is the second member read for the
  // centre pixel; with dx as the outer loop three ones would come first, and 3 + 2^24 would round
  // to 16777220.
  input(1, 0) = -16777215.0f;
  EXPECT_EQ(planeDiscTerm(input, 3)(1, 1), 16777216.0f);
}

TEST(VolumeBallTerm, AddsInTheOrderOfVisit) {
  // The first member read, (0, -1, -1), brings 2^24; each of the 18 ones
  // that follow then rounds away. The exact sum would be 16777234.
  CImg<float> input = filledImage(3, 3, 3, 1, 0);
  // Added last instead, 2^24 would meet a sum of 18 and the result would be the exact one.
  input(1, 0, 0) = -16777215.0f;
  EXPECT_EQ(volumeBallTerm(input, 3)(1, 1, 1), 16777216.0f);
}

TEST(Kernels, EmptyInputsGiveTheEmptyImage) {
  for (const CImg<float>& input : {CImg<float>(), CImg<float>(0u, 3u, 1u, 1u), CImg<float>(4u, 0u, 2u, 1u)}) {
    EXPECT_TRUE(volumeBallTerm(input, 3).is_empty());
    EXPECT_TRUE(planeDiscTerm(input, 3).is_empty());
  }
  // A depth of 0 with other extents set: no slice to read.
  CImg<float> noSlice;
  // The members are set directly because CImg's constructor resets all four extents to 0 when one
  // of them is 0. The data pointer stays null.
  noSlice._width = 3;
  noSlice._height = 2;
  noSlice._spectrum = 2;
  EXPECT_TRUE(planeDiscTerm(noSlice, 3).is_empty());
  EXPECT_TRUE(volumeBallTerm(noSlice, 3).is_empty());
}

TEST(Kernels, RefuseDiametersAboveTheLimit) {
  const CImg<float> input = filledImage(2, 2, 1, 1, 0);
  // 46341 is the smallest diameter whose square, 2147488281, no longer fits in a 32-bit int.
  EXPECT_THROW(volumeBallTerm(input, 46341), CImgArgumentException);
  EXPECT_THROW(planeDiscTerm(input, 1 << 30), CImgArgumentException);
}

// Every extent from 1 to 9 against diameters reaching past the axes.
TEST(Kernels, MatchTheReferenceBitForBit) {
  const int shapes[][4] = {{1, 1, 1, 1}, {9, 1, 1, 1}, {1, 9, 1, 2}, {1, 1, 9, 1}, {2, 3, 4, 1},
                           {5, 4, 3, 2}, {7, 6, 1, 3}, {8, 8, 8, 1}, {9, 9, 9, 1}, {6, 9, 2, 1}};
  unsigned seed = 10;
  for (const auto& s : shapes) {
    const CImg<float> input = randomImage(s[0], s[1], s[2], s[3], ++seed);
    // Odd and even diameters have different member sets. At 20 the offsets reach 9, so on short
    // axes a read has to be folded back more than once.
    for (int g : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 20}) {
      EXPECT_TRUE(sameBits(volumeBallTerm(input, g), referenceVolumeBallTerm(input, g)))
          << s[0] << "x" << s[1] << "x" << s[2] << "x" << s[3] << " g=" << g;
      EXPECT_TRUE(sameBits(planeDiscTerm(input, g), referencePlaneDiscTerm(input, g)))
          << s[0] << "x" << s[1] << "x" << s[2] << "x" << s[3] << " g=" << g;
    }
  }
}

TEST(Kernels, CarryNaNAndInfinityLikeTheReference) {
  CImg<float> input = randomImage(6, 5, 4, 2, 99);
  // Both special values of channel 0 lie outside slice 0, so the plane term meets just those of
  // channel 1. There a window holding both infinities sums to NaN, while windows that miss them
  // must stay finite, which a running sum carried from one window to the next would not manage.
  input(2, 2, 1, 0) = std::numeric_limits<float>::quiet_NaN();
  input(0, 4, 3, 0) = std::numeric_limits<float>::infinity();
  input(5, 0, 0, 1) = -std::numeric_limits<float>::infinity();
  input(3, 3, 0, 1) = std::numeric_limits<float>::infinity();
  for (int g : {3, 5, 8}) {
    EXPECT_TRUE(sameBits(volumeBallTerm(input, g), referenceVolumeBallTerm(input, g))) << g;
    EXPECT_TRUE(sameBits(planeDiscTerm(input, g), referencePlaneDiscTerm(input, g))) << g;
  }
}

}  // namespace
