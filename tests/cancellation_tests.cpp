// A host's cancellation check: every kernel path asks it, stops with
// KernelCancelled once it says so, and gives the same bits when it never does.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "term/cancellation.h"
#include "term/kernel_options.h"
#include "term/plane_term.h"
#include "term/volume_term.h"
#include "reference_term.h"

namespace {

// Says stop from the given asking on (never if 0), and counts the askings.
struct CountingCheck {
  int stopAt = 0;
  mutable int asked = 0;

  static bool requested(const void* context) {
    const CountingCheck& self = *static_cast<const CountingCheck*>(context);
    return ++self.asked == self.stopAt || (self.stopAt > 0 && self.asked > self.stopAt);
  }
  CancellationCheck check() const { return {&CountingCheck::requested, this}; }
};

struct PathCase {
  const char* name;
  bool planar;
  KernelChoice kernel;
  IntegerPath integerPath;
  int diameter;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

const PathCase kPaths[] = {
    {"ball_ordered", false, KernelChoice::Layered, IntegerPath::Never, 7},
    {"ball_integer", false, KernelChoice::Layered, IntegerPath::Always, 9},
    {"ball_direct", false, KernelChoice::Direct, IntegerPath::Detect, 5},
    {"ball_empty_footprint", false, KernelChoice::Auto, IntegerPath::Detect, 0},
    {"disc_ordered", true, KernelChoice::Layered, IntegerPath::Never, 7},
    {"disc_integer", true, KernelChoice::Layered, IntegerPath::Always, 9},
    {"disc_direct", true, KernelChoice::Direct, IntegerPath::Detect, 5},
};

CImg<float> termOf(const PathCase& c, const CImg<float>& input, const KernelOptions& options) {
  return c.planar ? planeDiscTerm(input, c.diameter, options)
                  : volumeBallTerm(input, c.diameter, options);
}

KernelOptions optionsOf(const PathCase& c, const CountingCheck& check) {
  KernelOptions options;
  options.kernel = c.kernel;
  options.integerPath = c.integerPath;
  options.cancellation = check.check();
  return options;
}

CImg<float> ones(int w, int h, int d) {
  CImg<float> image(w, h, d, 1);
  image.fill(1.0f);
  image(1, 2, 0) = 0.0f;
  return image;
}

// Values whose sums round, so that any change in the order of the additions
// shows in the bits.
CImg<float> roundingValues(int w, int h, int d) {
  CImg<float> image(w, h, d, 1);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  for (float& v : image) v = value(random) * 1e-3f + (value(random) > 2.5f ? 1e4f : 0.0f);
  return image;
}

bool sameBits(const CImg<float>& a, const CImg<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

class EveryPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(EveryPath, AsksAndKeepsTheBitsWhenNeverStopped) {
  const PathCase& c = GetParam();
  const CImg<float> input = ones(37, 9, 6);
  CountingCheck never;
  const CImg<float> polled = termOf(c, input, optionsOf(c, never));
  KernelOptions plain = optionsOf(c, never);
  plain.cancellation = CancellationCheck();
  const CImg<float> unpolled = termOf(c, input, plain);
  EXPECT_GT(never.asked, 0);
  ASSERT_EQ(polled.size(), unpolled.size());
  EXPECT_EQ(0, std::memcmp(polled.data(), unpolled.data(), sizeof(float) * polled.size()));
}

// With a poll after every few terms, rows are cut into pieces and the ordered
// sum's schedule into chunks; the bits stay those of one pass.
TEST_P(EveryPath, PollingOftenKeepsTheBits) {
  const PathCase& c = GetParam();
  const CImg<float> input = c.integerPath == IntegerPath::Always ? ones(53, 11, 7)
                                                                  : roundingValues(53, 11, 7);
  KernelOptions plain = optionsOf(c, CountingCheck());
  plain.cancellation = CancellationCheck();
  const CImg<float> expected = termOf(c, input, plain);
  for (long long addendsPerPoll : {1ll, 7ll, 1000ll}) {
    CountingCheck never;
    KernelOptions often = optionsOf(c, never);
    often.cancellation.addendsPerPoll = addendsPerPoll;
    EXPECT_TRUE(sameBits(termOf(c, input, often), expected)) << "every " << addendsPerPoll;
  }
}

TEST_P(EveryPath, StopsWithKernelCancelled) {
  const PathCase& c = GetParam();
  const CImg<float> input = ones(37, 9, 6);
  CountingCheck stop{1};
  EXPECT_THROW(termOf(c, input, optionsOf(c, stop)), KernelCancelled);
}

INSTANTIATE_TEST_SUITE_P(Cancellation, EveryPath, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// A ball whose 16-pixel blocks run past a poll: the ordered sum takes its
// schedule in chunks at the default interval, and matches the literal sum.
TEST(Cancellation, ChunkedOrderedSumMatchesTheReference) {
  const CImg<float> input = roundingValues(3, 2, 2);
  KernelOptions options;
  options.kernel = KernelChoice::Layered;
  options.integerPath = IntegerPath::Never;
  EXPECT_TRUE(sameBits(volumeBallTerm(input, 201, options), referenceVolumeBallTerm(input, 201)));
}

// One pixel of the largest ball takes hours: the direct sum must be stopped
// inside it, not only between pixels.
TEST(Cancellation, StopsInsideOnePixelOfTheLargestBall) {
  CImg<float> pixel(1, 1, 1, 1);
  pixel.fill(0.0f);
  CountingCheck stop{2};
  KernelOptions options;
  options.kernel = KernelChoice::Direct;
  options.cancellation = stop.check();
  EXPECT_THROW(volumeBallTerm(pixel, 46340, options), KernelCancelled);
  EXPECT_EQ(stop.asked, 2);
}

}  // namespace
