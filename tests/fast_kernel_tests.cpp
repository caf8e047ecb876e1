// The shipped kernels against the literal reference, bit for bit, over every
// path they can take: ordered or integer, each instruction set, threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "term/cancellation.h"
#include "term/footprint.h"
#include "term/kernel_plan.h"
#include "term/integer_path.h"
#include "term/kernel_options.h"
#include "term/member_runs.h"
#include "term/plane_term.h"
#include "term/row_accumulation.h"
#include "term/instruction_sets.h"
#include "term/volume_term.h"
#include "footprint_members.h"
#include "image_testing.h"
#include "reference_term.h"

namespace {

// Decides which pair of functions a case compares: volumeBallTerm with referenceVolumeBallTerm, or
// planeDiscTerm with referencePlaneDiscTerm. members and the schedule test split the same way,
// between ballRuns and discRuns.
enum class Variant { Volume, Plane };

CImg<float> shippedTerm(Variant variant, const CImg<float>& image, int g,
                        const KernelOptions& options) {
  return variant == Variant::Volume ? volumeBallTerm(image, g, options)
                                    : planeDiscTerm(image, g, options);
}

CImg<float> referenceTerm(Variant variant, const CImg<float>& image, int g) {
  return variant == Variant::Volume ? referenceVolumeBallTerm(image, g)
                                    : referencePlaneDiscTerm(image, g);
}

// Counted from the kernels' own runs, so a diameter with no member gives 0, and a caller that
// needs a bound per member has to raise that to 1 first.
int members(Variant variant, int g) {
  return memberCount(variant == Variant::Volume ? ballRuns(g) : discRuns(g));
}

struct Shape {
  int w, h, d, c;
};

// Doubles as the GoogleTest case name, which may hold only letters, digits and underscores, hence
// the x between extents. The diameters are not part of it, so two cases of one suite must not
// share a shape.
std::string shapeName(const Shape& s) {
  return std::to_string(s.w) + "x" + std::to_string(s.h) + "x" + std::to_string(s.d) + "x" +
         std::to_string(s.c);
}

// Inputs of one shape. Wide floats make the order of addition visible in the
// last bits; the integer images sit on both sides of the exactness bound.
enum class Fill { UnitFloats, WideFloats, Mask, Labels, AtBound, PastBound, NonFinite };

const char* fillName(Fill f) {
  switch (f) {
    case Fill::UnitFloats: return "unit floats";
    case Fill::WideFloats: return "wide floats";
    case Fill::Mask: return "mask";
    case Fill::Labels: return "labels";
    case Fill::AtBound: return "at the bound";
    case Fill::PastBound: return "past the bound";
    case Fill::NonFinite: return "NaN and infinities";
  }
  // Reached only by a value that names no enumerator.
  return "";
}

// The generator starts from the given seed, so equal arguments give equal pixels and a failing
// case can be run again. memberCount affects only the two bound fills.
CImg<float> makeImage(const Shape& s, Fill fill, int memberCount, unsigned seed) {
  CImg<float> image(s.w, s.h, s.d, s.c);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> label(-3, 200);
  // The largest whole term that count members can all have while their sum stays within 2^24, up
  // to which a float holds every integer. For 9 members it is 1864135, since 9 * 1864135 =
  // 16777215 and one more per term would give 16777224. AtBound then draws -1864134 or 1864136,
  // whose terms 1 - v are 1864135 and -1864135.
  const float limit = integerAddendLimit(memberCount);
  for (std::size_t i = 0; i < image.size(); ++i) {
    float& v = image[i];
    switch (fill) {
      case Fill::UnitFloats: v = unit(random); break;
      // The power of two runs from -10 to 29, so one window can mix addends below a thousandth
      // with others in the hundreds of millions, and small ones are rounded away or kept depending
      // on when they are added.
      case Fill::WideFloats: v = (unit(random) - 0.5f) * std::exp2(float(random() % 40) - 10.0f); break;
      case Fill::Mask: v = random() % 2 ? 1.0f : 0.0f; break;
      // Labels from -3 to 200 give terms from 4 down to -199, whole numbers of both signs.
      case Fill::Labels: v = float(label(random)); break;
      // Terms 1 - v of magnitude up to the limit, and beyond it by one.
      case Fill::AtBound: v = random() % 2 ? 1.0f - limit : 1.0f + limit; break;
      case Fill::PastBound: v = random() % 2 ? -limit : 1.0f + limit + 1.0f; break;
      // About three pixels in sixteen are not finite. A window that meets both infinities sums to
      // NaN in the reference too, so the kernels must not skip or reorder around such values.
      case Fill::NonFinite: {
        const unsigned r = random() % 16;
        v = r == 0   ? std::numeric_limits<float>::quiet_NaN()
            : r == 1 ? std::numeric_limits<float>::infinity()
            : r == 2 ? -std::numeric_limits<float>::infinity()
                     : unit(random);
        break;
      }
    }
  }
  return image;
}

// The direct sum comes first, then every runnable instruction set with each integer setting and
// thread count: eight entries per set when the integer path qualifies, six when it does not. All
// of them are held to the same expected bits.
std::vector<KernelOptions> everyPath(bool integerQualifies) {
  std::vector<KernelOptions> paths;
  KernelOptions direct;
  direct.kernel = KernelChoice::Direct;
  paths.push_back(direct);
  for (const InstructionSet& set : instructionSets()) {
    // A set that reports it cannot run here is left out, so the coverage depends on the machine
    // the tests run on.
    if (!set.rowKernels.runs()) continue;
    for (IntegerPath p : {IntegerPath::Detect, IntegerPath::WhereExact, IntegerPath::Never,
                          IntegerPath::Always}) {
      // Always takes the integer sum without regard to the input, so it is asked for only when the
      // caller vouches that this sum is exact. Detect and WhereExact stay in the list for
      // unsuitable input, where they have to fall back to the ordered sum.
      if (p == IntegerPath::Always && !integerQualifies) continue;
      // Both thread counts must give the same bits, so dividing the work must not change the order
      // in which the terms of one pixel are added.
      for (unsigned threads : {1u, 3u}) {
        KernelOptions o;
        o.kernel = KernelChoice::Layered;
        // Keeps the address of the list's element, which is read after this function has returned,
        // so the list behind instructionSets() has to outlive the call.
        o.instructionSet = &set;
        o.integerPath = p;
        o.threads = threads;
        o.addendsPerThread = 1;  // threads even for these small images
        paths.push_back(o);
      }
    }
  }
  return paths;
}

std::string pathName(const KernelOptions& o) {
  // Has to come before the name is read: everyPath sets no instruction set on the direct options.
  if (o.kernel == KernelChoice::Direct) return "direct";
  return std::string(o.instructionSet->name) +
         (o.integerPath == IntegerPath::Detect       ? ", detect"
          : o.integerPath == IntegerPath::WhereExact ? ", where exact"
          : o.integerPath == IntegerPath::Never      ? ", ordered"
                                                     : ", integer") +
         ", " + std::to_string(o.threads) + " threads";
}

struct KernelCase {
  Variant variant;
  Shape shape;
  std::vector<int> diameters;
};

// What --gtest_list_tests shows of a case, instead of its raw bytes.
void PrintTo(const KernelCase& k, std::ostream* out) {
  *out << (k.variant == Variant::Volume ? "volume " : "plane ") << shapeName(k.shape) << ", g";
  for (int g : k.diameters) *out << ' ' << g;
}

class FastKernel : public ::testing::TestWithParam<KernelCase> {};

// One reference result per image is compared with the output of each path. Since each path is
// measured against the reference and not against another path, an error they share would still
// show.
TEST_P(FastKernel, MatchesTheReferenceBitForBitOnEveryPath) {
  const KernelCase& k = GetParam();
  const Fill fills[] = {Fill::UnitFloats, Fill::WideFloats, Fill::Mask,     Fill::Labels,
                        Fill::AtBound,    Fill::PastBound,  Fill::NonFinite};
  for (int g : k.diameters)
    for (Fill fill : fills) {
      // A diameter of 0 has no member, and the addend limit needs a count of at least one.
      const int count = std::max(members(k.variant, g), 1);
      // Diameter and fill both enter the seed, so each combination has its own pixels, while all
      // paths of one combination see the same image.
      const CImg<float> image = makeImage(k.shape, fill, count, 1000u * g + unsigned(fill));
      // States independently of the kernels which fills have an exact integer sum. Mask terms are
      // 0 or 1, and AtBound is built to fit. Label terms reach 199 in magnitude, so 201 * count
      // within 2^24 is a slightly strict test: it admits up to 83468 members, far more than any
      // footprint used here.
      const bool integer = fill == Fill::Mask || fill == Fill::AtBound ||
                           (fill == Fill::Labels && 201 * count <= (1 << 24));
      const CImg<float> expected = referenceTerm(k.variant, image, g);
      for (const KernelOptions& o : everyPath(integer)) {
        SCOPED_TRACE("g = " + std::to_string(g) + ", " + fillName(fill) + ", " + pathName(o));
        EXPECT_TRUE(sameBits(shippedTerm(k.variant, image, g, o), expected));
      }
    }
}

// Starts with a negative diameter and zero to cover the empty footprint, then takes every diameter
// up to 11, odd and even, so that centred and off-centre footprints both occur.
const std::vector<int> kSmallDiameters = {-7, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const std::vector<int> kLargeDiameters = {13, 16, 19};

INSTANTIATE_TEST_SUITE_P(
    Volume, FastKernel,
    ::testing::Values(
        // every extent from 1 to 9 on some axis, many shorter than the reach
        KernelCase{Variant::Volume, {1, 1, 1, 1}, kSmallDiameters},
        KernelCase{Variant::Volume, {2, 3, 1, 2}, kSmallDiameters},
        KernelCase{Variant::Volume, {9, 1, 4, 1}, kSmallDiameters},
        KernelCase{Variant::Volume, {5, 6, 7, 1}, kSmallDiameters},
        KernelCase{Variant::Volume, {8, 9, 3, 2}, kSmallDiameters},
        KernelCase{Variant::Volume, {1, 7, 9, 1}, kSmallDiameters},
        // rows longer than one block, layers not a multiple of the rows in flight
        KernelCase{Variant::Volume, {37, 4, 5, 1}, {3, 6, 9}},
        // whole blocks of the widest sets, where small footprints run unrolled
        KernelCase{Variant::Volume, {70, 5, 8, 1}, {3, 4, 5, 6}},
        KernelCase{Variant::Volume, {11, 12, 13, 1}, kLargeDiameters}),
    [](const auto& info) { return shapeName(info.param.shape); });

// The two-channel and several-slice shapes check that a disc never reaches into a neighbouring
// slice or channel. The 70 x 33 shape includes diameter 9, the disc for which a set may have wide
// rows.
INSTANTIATE_TEST_SUITE_P(
    Plane, FastKernel,
    ::testing::Values(KernelCase{Variant::Plane, {1, 1, 1, 1}, kSmallDiameters},
                      KernelCase{Variant::Plane, {3, 2, 1, 3}, kSmallDiameters},
                      KernelCase{Variant::Plane, {9, 4, 2, 2}, kSmallDiameters},
                      KernelCase{Variant::Plane, {1, 8, 1, 1}, kSmallDiameters},
                      KernelCase{Variant::Plane, {7, 5, 3, 1}, kSmallDiameters},
                      KernelCase{Variant::Plane, {70, 33, 1, 2}, {3, 4, 5, 7, 8, 9, 15, 31}},
                      KernelCase{Variant::Plane, {6, 9, 1, 1}, kLargeDiameters}),
    [](const auto& info) { return shapeName(info.param.shape); });

TEST(IntegerPath, QualifiesExactlyUpToTheBound) {
  const struct {
    Variant variant;
    int g;
  } cases[] = {{Variant::Volume, 3}, {Variant::Volume, 9}, {Variant::Volume, 15},
               {Variant::Plane, 3},  {Variant::Plane, 5},  {Variant::Plane, 31}};
  for (const auto& c : cases) {
    const int count = members(c.variant, c.g);
    const float limit = integerAddendLimit(count);
    SCOPED_TRACE("g = " + std::to_string(c.g) + ", members " + std::to_string(count));
    // Together these two lines pin the limit from both sides: count terms of that size still fit
    // in 2^24, and count terms larger by one do not. A limit that was merely cautious would fail
    // the second.
    EXPECT_LE(double(limit) * count, double(1 << 24));
    EXPECT_GT((double(limit) + 1) * count, double(1 << 24));
    // The bound applies to the term 1 - v and not to the pixel, so the accepted range is centred
    // on 1: 1 + limit passes, whereas -limit is refused because its term is limit + 1. A fraction,
    // a NaN or an infinity disqualifies the image at any size.
    const struct {
      float value;
      bool qualifies;
    } values[] = {{1.0f - limit, true},
                  {1.0f + limit, true},
                  {-limit, false},
                  {2.0f + limit, false},
                  {0.5f, false},
                  {std::numeric_limits<float>::quiet_NaN(), false},
                  {std::numeric_limits<float>::infinity(), false},
                  {-std::numeric_limits<float>::infinity(), false}};
    for (const InstructionSet& set : instructionSets()) {
      if (!set.rowKernels.runs()) continue;
      for (const auto& v : values)
        // the odd value once in every position of a long run of zeros and ones
        for (std::size_t at : {std::size_t(0), std::size_t(13), std::size_t(63), std::size_t(70)}) {
          // With 71 elements, vectors of 8 or 16 leave a remainder of 7. Position 63 ends the last
          // whole vector and 70 ends the remainder, so a check that skips either one is caught.
          std::vector<float> image(71, 0.0f);
          for (std::size_t i = 0; i < image.size(); i += 3) image[i] = 1.0f;
          // Written after the pattern, since positions 0 and 63 are multiples of three and would
          // otherwise be reset to 1.
          image[at] = v.value;
          EXPECT_EQ(integerPathApplies(*set.rowKernels.kernels, image.data(), image.size(), count), v.qualifies)
              << set.name << ": " << v.value << " at " << at;
        }
    }
  }
}

// The runs, found without listing the members, are exactly the member list.
TEST(MemberRuns, AreTheMembersInTheirOrderOfVisit) {
  for (int g : {-3, 0, 1, 2, 3, 4, 5, 8, 9, 15, 16, 31, 40}) {
    std::vector<BallOffset> ball;
    // In a ball's run, outer is dz and middle is dy. A disc has no third axis, so its runs carry
    // dy in outer and the middle is ignored below.
    for (const MemberRun& r : ballRuns(g))
      for (int dx = r.dxFirst; dx < r.dxFirst + r.length; ++dx) ball.push_back({dx, r.middle, r.outer});
    const std::vector<BallOffset> members = ballMembers(g);
    // Stops the test on a mismatch, because the loop below indexes both lists by the length of
    // one.
    ASSERT_EQ(ball.size(), members.size()) << "g = " << g;
    for (std::size_t i = 0; i < ball.size(); ++i)
      EXPECT_TRUE(ball[i].dx == members[i].dx && ball[i].dy == members[i].dy &&
                  ball[i].dz == members[i].dz)
          << "g = " << g << ", member " << i;
    std::vector<DiscOffset> disc;
    for (const MemberRun& r : discRuns(g))
      for (int dx = r.dxFirst; dx < r.dxFirst + r.length; ++dx) disc.push_back({dx, r.outer});
    const std::vector<DiscOffset> discMembersOfG = discMembers(g);
    ASSERT_EQ(disc.size(), discMembersOfG.size()) << "g = " << g;
    for (std::size_t i = 0; i < disc.size(); ++i)
      EXPECT_TRUE(disc[i].dx == discMembersOfG[i].dx && disc[i].dy == discMembersOfG[i].dy);
    // The bounds may exceed the real number of runs but must not fall short of it.
    EXPECT_LE(ballRuns(g).size(), ballRunBound(g));
    EXPECT_LE(discRuns(g).size(), discRunBound(g));
  }
}

// Ordinary calls take the layered kernels; a diameter whose lists and ring
// would dwarf the image takes the direct sum, for either footprint.
TEST(KernelChoice, LayeredWithinTheBudgetDirectBeyondIt) {
  // A layer of a volume is a slice of h rows. For a plane it is a single row, so the image height
  // becomes the number of layers and rowsPerLayer is 1.
  const auto volume = [](int w, int h, int d) {
    const std::size_t slice = std::size_t(w) * h;
    return LayerGeometry{w, h, d, 1, slice, slice * d, slice, slice * d};
  };
  const auto plane = [](int w, int h) {
    const std::size_t line = std::size_t(w);
    return LayerGeometry{w, 1, h, 1, line, line * h, line, line * h};
  };
  // Neither size nor diameter decides alone: the largest disc is layered over 3 x 3 pixels and
  // direct over 4096 x 4096, and a ball of 1000 is still layered over a single voxel.
  const struct {
    LayerGeometry geometry;
    Footprint footprint;
    int g;
    bool layered;
  } cases[] = {
      {volume(128, 128, 128), Footprint::Ball, 31, true},
      {volume(2048, 2048, 24), Footprint::Ball, 31, true},
      {volume(1, 1, 1), Footprint::Ball, 1000, true},
      {volume(4, 4, 4), Footprint::Ball, 10000, false},
      {volume(128, 128, 128), Footprint::Ball, kMaxDiameter, false},
      {plane(2048, 2048), Footprint::Disc, 31, true},
      {plane(3, 3), Footprint::Disc, kMaxDiameter, true},
      {plane(4096, 4096), Footprint::Disc, kMaxDiameter, false},
  };
  KernelOptions options;
  // Pinned so that the expected choices do not hang on the thread count planCall would pick by
  // itself.
  options.threads = 1;
  for (const auto& c : cases)
    EXPECT_EQ(takeLayeredKernel(c.geometry, c.footprint, c.g, planCall(options)), c.layered)
        << c.geometry.width << "x" << c.geometry.rowsPerLayer << "x" << c.geometry.layers
        << ", g = " << c.g;
}

// The kernel's plan names its path and the facts that chose it: a mask of
// a footprint whose runs pay looks at the input and takes the integer
// path; the same footprint over fractions looks and takes the ordered sum;
// a footprint of short runs never looks; the empty one has no member; the
// direct sum is what the options force.
TEST(KernelPlan, NamesThePathAndWhatChoseIt) {
  // 40 * 30 = 1200 pixels per slice and 20 slices make 24000, the length of the two input vectors.
  const LayerGeometry geometry{40, 30, 20, 1, 1200, 24000, 1200, 24000};
  const std::vector<float> mask(24000, 1.0f), fractions(24000, 0.5f);
  KernelOptions direct;
  direct.kernel = KernelChoice::Direct;
  const struct {
    const char* name;
    // Only refers to the vector, so mask and fractions must outlive the table.
    const std::vector<float>& input;
    int g;
    KernelOptions options;
    KernelPath path;
    bool checked, exact;
  } cases[] = {
      {"mask, g = 15", mask, 15, KernelOptions(), KernelPath::Integer, true, true},
      {"fractions, g = 15", fractions, 15, KernelOptions(), KernelPath::Ordered, true, false},
      {"mask, g = 3", mask, 3, KernelOptions(), KernelPath::Ordered, false, false},
      {"mask, g = 0", mask, 0, KernelOptions(), KernelPath::NoMember, false, false},
      {"mask, direct", mask, 15, direct, KernelPath::Direct, false, false},
  };
  for (const auto& c : cases) {
    const CallPlan call = planCall(c.options);
    CancellationPoll cancel(call.cancellation);
    const KernelPlan plan =
        planKernel(c.input.data(), geometry, Footprint::Ball, c.g, call, cancel);
    EXPECT_EQ(plan.path, c.path) << c.name;
    EXPECT_EQ(plan.facts.integerChecked, c.checked) << c.name;
    EXPECT_EQ(plan.facts.integerExact, c.exact) << c.name;
    // Whether the integer path pays is a matter of the footprint, not of the pixels: it holds for
    // the fractions at 15, and fails at 3 even for a mask.
    EXPECT_EQ(plan.facts.integerPays, c.g == 15 && c.path != KernelPath::Direct) << c.name;
    EXPECT_GE(plan.threads, 1u) << c.name;
    // The direct and empty paths promise nothing about rows or workspace, so these fields are
    // checked for the two layered paths alone.
    if (c.path == KernelPath::Ordered || c.path == KernelPath::Integer) {
      EXPECT_EQ(plan.rowsInFlight, call.rowKernels->rowsInFlight) << c.name;
      // Only the ordered sum walks a schedule; the integer path must leave it empty.
      EXPECT_EQ(plan.schedule.empty(), c.path == KernelPath::Integer) << c.name;
      EXPECT_LE(plan.facts.workspaceBytes, plan.facts.workspaceBudget) << c.name;
    }
  }
}

// A set's wide shape takes the footprints it has a block for, and only
// those: the plane's disc of 9 on AVX-512, never a ball or another disc.
TEST(KernelPlan, TakesTheWideRowsWhereTheSetHasTheirBlock) {
  const LayerGeometry plane{70, 1, 33, 1, 70, 2310, 70, 2310};
  const LayerGeometry volume{40, 30, 20, 1, 1200, 24000, 1200, 24000};
  // Halves rule out the integer path, so each plan here is an ordered one. The vector is longer
  // than the 2310 pixels of the plane, which uses just its beginning.
  const std::vector<float> fractions(24000, 0.5f);
  const struct {
    const char* name;
    const LayerGeometry& geometry;
    Footprint footprint;
    int g;
    bool wide;
  } cases[] = {
      {"disc of 9", plane, Footprint::Disc, 9, true},
      {"disc of 7", plane, Footprint::Disc, 7, false},
      {"disc of 15", plane, Footprint::Disc, 15, false},
      {"ball of 9", volume, Footprint::Ball, 9, false},
  };
  for (const InstructionSet& set : instructionSets()) {
    if (!set.rowKernels.runs()) continue;
    KernelOptions options;
    options.instructionSet = &set;
    const CallPlan call = planCall(options);
    const RowKernels& kernels = *call.rowKernels;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(set.name) + ", " + c.name);
      CancellationPoll cancel(call.cancellation);
      const KernelPlan plan =
          planKernel(fractions.data(), c.geometry, c.footprint, c.g, call, cancel);
      // A set without a wide block reports 0 wide rows, and the disc of 9 then has to fall back to
      // the ordinary number of rows in flight.
      const bool wide = c.wide && kernels.wideRowsInFlight > 0;
      EXPECT_EQ(plan.wideRows, wide);
      EXPECT_EQ(plan.rowsInFlight, wide ? kernels.wideRowsInFlight : kernels.rowsInFlight);
      EXPECT_FALSE(plan.pairedRows && plan.wideRows);
      EXPECT_LE(plan.facts.workspaceBytes, plan.facts.workspaceBudget);
    }
  }
}

TEST(ScheduleRows, KeepsEveryRowInItsOrderOfVisit) {
  for (Variant variant : {Variant::Volume, Variant::Plane})
    for (int g = 1; g <= 16; ++g) {
      const std::vector<MemberRun> runs = variant == Variant::Volume ? ballRuns(g) : discRuns(g);
      std::vector<std::vector<int>> visit;  // (outer, middle, dx) in order
      for (const MemberRun& r : runs)
        for (int dx = r.dxFirst; dx < r.dxFirst + r.length; ++dx)
          visit.push_back({r.outer, r.middle, dx});
      for (int rows = 1; rows <= kMaxRowsInFlight; ++rows) {
        // One schedule serves several output rows at once, each one layer further on than the
        // last. Filtering it for a single row must give back exactly the visit order of that row
        // computed alone.
        const std::vector<ScheduledSegment> schedule = scheduleRows(runs, rows);
        for (int k = 0; k < rows; ++k) {
          std::vector<std::vector<int>> seen;
          // Bit k tells whether row k takes the segment: a value of 6 means rows 1 and 2. The step
          // counts layers from row 0, so step 2 is outer offset 2 for row 0 and 1 for row 1.
          for (const ScheduledSegment& s : schedule)
            if (s.rows >> k & 1u)
              for (int dx = s.dxFirst; dx < s.dxFirst + s.length; ++dx)
                seen.push_back({s.step - k, s.middle, dx});
          // Comparing whole sequences catches a member that is missing, doubled or out of order.
          EXPECT_EQ(seen, visit) << "g = " << g << ", row " << k << " of " << rows;
        }
      }
    }
}

// The order of visit decides this sum: dx in the outer loop would give
// 16777220, the exact sum is 16777224.
TEST(FastKernel, AddsInTheOrderOfVisit) {
  CImg<float> image(3, 3, 1, 1, 0.0f);
  // Its term is 1 + 16777215 = 2^24, and it is the second member visited from the centre. The
  // first sum, 1 + 2^24, rounds to even and gives 2^24, and each of the seven ones that follow is
  // lost the same way, leaving 16777216.
  image(1, 0) = -16777215.0f;
  // The integer sum would keep all eight ones and give 16777224, so the forced integer path is
  // left out. The detecting paths must notice that 2^24 is above the limit of 1864135 for 9
  // members.
  for (const KernelOptions& o : everyPath(false)) {
    SCOPED_TRACE(pathName(o));
    EXPECT_EQ(planeDiscTerm(image, 3, o)(1, 1), 16777216.0f);
    EXPECT_TRUE(sameBits(volumeBallTerm(image, 3, o), referenceVolumeBallTerm(image, 3)));
  }
}

}  // namespace
