/*
 * Pins the integer arithmetic that decides which offsets belong to a footprint and which pixel an
 * index outside the image falls on. A number becomes a diameter, the diameter gives half-open
 * bounds, and the strict distance test picks the members within them. The member lists are built
 * from those bounds and that test, so a fault in either also shows in the counts, the symmetry and
 * the order checked here. Expected values are mostly written out as literals, and the tests share
 * no mutable state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <algorithm>

#include "term/cimg_config.h"
#include "term/footprint.h"
#include "footprint_members.h"

namespace {

// Being negative, this value also has an empty footprint and passes the diameter check, as the
// tests below confirm.
constexpr int kNoDiameter = std::numeric_limits<int>::min();

// Converting NaN or an out-of-range float to int is undefined in C++, so those inputs need a
// defined result. 2147483520 is the largest float below 2^31 and must still convert; -2^31 is
// itself the smallest int.
TEST(DiameterFromNumber, TruncatesTowardZeroAndMapsTheUnrepresentableToMin) {
  const struct {
    float number;
    int diameter;
  } cases[] = {
      {3.9f, 3},          {-2.7f, -2},        {0.5f, 0},
      {2.9f, 2},          {1.0f, 1},          {0.99f, 0},
      {-0.0f, 0},         {2147483520.0f, 2147483520},
      {-2147483648.0f, kNoDiameter},          {2147483648.0f, kNoDiameter},
      {3.0e9f, kNoDiameter},                  {-3.0e9f, kNoDiameter},
      {std::numeric_limits<float>::infinity(), kNoDiameter},
      {-std::numeric_limits<float>::infinity(), kNoDiameter},
      {std::numeric_limits<float>::quiet_NaN(), kNoDiameter},
  };
  for (const auto& c : cases) EXPECT_EQ(diameterFromNumber(c.number), c.diameter) << c.number;
}

// The range is half-open. Diameter 4 gives the candidates -2 to 1, yet -2 is never a member,
// because its square 4 is not below 16 / 4.
TEST(FootprintBounds, OddSymmetricEvenOneLowerAndEmptyAtOrBelowZero) {
  const struct {
    int g, lo, hi;
  } cases[] = {{1, 0, 1},  {2, -1, 1}, {3, -1, 2},  {4, -2, 2},
               {9, -4, 5}, {16, -8, 8}, {46340, -23170, 23170}};
  for (const auto& c : cases) {
    const OffsetRange r = footprintBounds(c.g);
    EXPECT_EQ(r.lo, c.lo) << c.g;
    EXPECT_EQ(r.hi, c.hi) << c.g;
  }
  for (int g : {0, -1, -7, kNoDiameter}) EXPECT_TRUE(footprintBounds(g).empty()) << g;
}

// The quarter must not be truncated: for diameter 3 it is 2.25, and comparing with 2 would lose
// the twelve ball members at squared distance 2.
TEST(InFootprint, IsStrictAgainstAQuarterOfTheSquare) {
  EXPECT_TRUE(inFootprint(2, 3));   // 2 < 2.25
  EXPECT_FALSE(inFootprint(3, 3));  // the cube's corners
  EXPECT_FALSE(inFootprint(4, 4));  // s equal to t is outside
  EXPECT_TRUE(inFootprint(3, 4));
  EXPECT_TRUE(inFootprint(0, 1));
  EXPECT_FALSE(inFootprint(1, 1));
}

// The counts are literals, so they check the membership test independently of the code that lists
// the members. Reach is the largest offset along an axis: 0 for a lone centre, -1 for no members
// at all.
TEST(FootprintMembers, CountsReachAndSymmetryForTheFirstDiameters) {
  const struct {
    int g, reach, ball, disc;
  } table[] = {{1, 0, 1, 1},       {2, 0, 1, 1},       {3, 1, 19, 9},      {4, 1, 27, 9},
               {5, 2, 81, 21},     {6, 2, 93, 25},     {7, 3, 179, 37},    {8, 3, 251, 45},
               {9, 4, 389, 69},    {10, 4, 485, 69},   {11, 5, 739, 97},   {12, 5, 895, 109},
               {13, 6, 1189, 137}, {14, 6, 1365, 145}, {15, 7, 1791, 177}, {16, 7, 2103, 193}};
  for (const auto& row : table) {
    const auto ball = ballMembers(row.g);
    const auto disc = discMembers(row.g);
    EXPECT_EQ(static_cast<int>(ball.size()), row.ball) << row.g;
    EXPECT_EQ(static_cast<int>(disc.size()), row.disc) << row.g;
    EXPECT_EQ(footprintReach(row.g), row.reach) << row.g;
    int reach = 0;
    for (const BallOffset& m : ball) {
      reach = std::max({reach, std::abs(m.dx), std::abs(m.dy), std::abs(m.dz)});
      // Listed in the order of visit, so the negated member is the mirror entry.
      const BallOffset& twin = ball[ball.size() - 1 - (&m - ball.data())];
      EXPECT_EQ(twin.dx, -m.dx);
      EXPECT_EQ(twin.dy, -m.dy);
      EXPECT_EQ(twin.dz, -m.dz);
    }
    EXPECT_EQ(reach, row.reach) << row.g;
  }
  for (int g : {0, -1, -7, kNoDiameter}) {
    EXPECT_TRUE(ballMembers(g).empty());
    EXPECT_TRUE(discMembers(g).empty());
    EXPECT_EQ(footprintReach(g), -1);
  }
}

TEST(FootprintMembers, AreListedInTheOrderOfVisit) {
  // dz outermost, then dy, dx innermost, each ascending.
  const auto ball = ballMembers(3);
  // The layer dz = -1 of diameter 3 is a plus of five: its corners have squared distance 3, which
  // is not below 2.25.
  const int firstLayer[][3] = {{0, -1, -1}, {-1, 0, -1}, {0, 0, -1}, {1, 0, -1}, {0, 1, -1}};
  ASSERT_EQ(ball.size(), 19u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ball[i].dx, firstLayer[i][0]) << i;
    EXPECT_EQ(ball[i].dy, firstLayer[i][1]) << i;
    EXPECT_EQ(ball[i].dz, firstLayer[i][2]) << i;
  }
  // Diameter 4 fills the whole 3 x 3 square, so index i maps straight to an offset: i = 5 gives dx
  // = 1, dy = 0.
  const auto disc = discMembers(4);
  ASSERT_EQ(disc.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(disc[i].dx, i % 3 - 1) << i;
    EXPECT_EQ(disc[i].dy, i / 3 - 1) << i;
  }
}

// The edge pixel is not repeated: with extent 5, index -1 gives 1 and index 5 gives 3. The pattern
// has period 2 * (5 - 1) = 8, so 8 is back at 0.
TEST(MirrorIndex, ReflectsOnceAboutTheEdgePixels) {
  const struct {
    int i, n, expected;
  } cases[] = {{-1, 5, 1}, {-2, 5, 2}, {5, 5, 3}, {6, 5, 2}, {0, 5, 0}, {4, 5, 4},
               {-1, 2, 1}, {2, 2, 0}, {0, 1, 0}, {-4, 5, 4}, {8, 5, 0}};
  for (const auto& c : cases) EXPECT_EQ(mirrorIndex(c.i, c.n), c.expected) << c.i << " " << c.n;
}

TEST(MirrorIndex, FoldsPeriodicallyWhenTheReachExceedsTheAxis) {
  // Extent 3: period 4, ... 1 2 1 0 | 0 1 2 | 1 0 1 2 1 0 ...
  const int expectedFromMinus6[] = {2, 1, 0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 1, 0};
  for (int i = -6; i <= 8; ++i) EXPECT_EQ(mirrorIndex(i, 3), expectedFromMinus6[i + 6]) << i;
  // With extent 1 the period 2 * (n - 1) is zero, so this case cannot go through a remainder.
  for (int i : {-23170, -3, -1, 1, 2, 23170}) EXPECT_EQ(mirrorIndex(i, 1), 0) << i;
  // Far beyond the axis and beyond 32 bits, still on it.
  EXPECT_EQ(mirrorIndex(-(1ll << 40), 7), mirrorIndex(-(1ll << 40) + 12 * 1000, 7));
  // Just past the largest int extent: an overshoot of 23170 beyond the last index comes back by
  // the same distance, and the sum needs 64 bits.
  EXPECT_EQ(mirrorIndex(2147483646ll + 23170, 2147483647), 2147483646 - 23170);
}

// 46340 squared is 2147395600 and fits a 32-bit int; 46341 squared is 2147488281 and does not.
TEST(RequireSupportedDiameter, RefusesAboveTheLargestSquareThatFits) {
  EXPECT_NO_THROW(requireSupportedDiameter(kMaxDiameter));
  EXPECT_NO_THROW(requireSupportedDiameter(kNoDiameter));
  // Caught by hand because the message is checked as well: it must name both the refused diameter
  // and the limit.
  try {
    requireSupportedDiameter(46341);
    FAIL() << "no exception";
  } catch (const CImgArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("46341"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("46340"), std::string::npos) << e.what();
  }
}

}  // namespace
