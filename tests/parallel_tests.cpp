// The parallel build's split of the work: every unit once, failures back on
// the caller's thread, and the same bits as one thread and as the reference
// wherever the cuts fall. In the default build the same tests run on one
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "host/host_array.h"
#include "term/parallel_units.h"
#include "term/plane_term.h"
#include "term/row_bands.h"
#include "term/volume_term.h"
#include "image_testing.h"
#include "reference_term.h"

namespace {

// Runs units 0 .. units - 1 and counts how often each was run.
std::vector<int> unitCounts(std::size_t units, std::size_t threads, bool uneven) {
  std::vector<std::atomic<int>> counts(units);
  std::atomic<bool> badRange{false};
  runUnits(units, threads, [&](std::size_t worker, std::size_t first, std::size_t end) {
    if (worker >= threads || first >= end || end > units) badRange = true;
    for (std::size_t u = first; u < end; ++u) {
      ++counts[u];
      // Slow units early on: the threads that own them fall behind.
      if (uneven && u < units / 4) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  EXPECT_FALSE(badRange);
  return std::vector<int>(counts.begin(), counts.end());
}

struct SplitCase {
  std::size_t units, threads;
};

class ParallelSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParallelSplit, RunsEveryUnitOnce) {
  const SplitCase& s = GetParam();
  for (bool uneven : {false, true})
    EXPECT_EQ(unitCounts(s.units, s.threads, uneven), std::vector<int>(s.units, 1))
        << s.units << " units, " << s.threads << " threads, " << (uneven ? "uneven" : "even");
}

INSTANTIATE_TEST_SUITE_P(Splits, ParallelSplit,
                         ::testing::Values(SplitCase{0, 4}, SplitCase{1, 1}, SplitCase{1, 15},
                                           SplitCase{7, 15}, SplitCase{100, 3},
                                           SplitCase{1000, 15}, SplitCase{4097, 8}));

struct BandCase {
  int rowsPerLayer, groupsPerChannel, channels, reach;
  std::size_t threads;
  int bands;  // that rowBandsFor picks for 6 rows in flight
};

class RowBandSplit : public ::testing::TestWithParam<BandCase> {};

// Wherever a range of units is cut, the bands name every row of every group
// once, within the layer, and in order within each call.
TEST_P(RowBandSplit, NamesEveryRowOfEveryGroupOnce) {
  const BandCase& k = GetParam();
  const RowBands b =
      rowBandsFor(k.rowsPerLayer, k.groupsPerChannel, k.channels, 6, k.reach, k.threads);
  EXPECT_EQ(b.bands, k.bands);
  const std::size_t units = unitCount(b, k.channels);
  const std::size_t groups = static_cast<std::size_t>(k.groupsPerChannel) * k.channels;
  for (std::size_t cut : {std::size_t{1}, std::size_t{5}, units / 3 + 1, units}) {
    std::vector<int> seen(groups * k.rowsPerLayer);
    bool bad = false;
    for (std::size_t first = 0; first < units; first += cut)
      forEachBandOfGroup(b, first, std::min(units, first + cut),
                         [&](std::size_t group, int mFirst, int mEnd) {
                           if (group >= groups || mFirst < 0 || mEnd > k.rowsPerLayer ||
                               mFirst >= mEnd) {
                             bad = true;
                             return;
                           }
                           for (int m = mFirst; m < mEnd; ++m) ++seen[group * k.rowsPerLayer + m];
                         });
    EXPECT_FALSE(bad) << "cut " << cut;
    EXPECT_EQ(seen, std::vector<int>(seen.size(), 1)) << "cut " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, RowBandSplit,
    ::testing::Values(BandCase{128, 22, 1, 7, 1, 1},     // one thread: the single-thread order
                      BandCase{128, 22, 1, 7, 15, 4},    // volume 128^3, D = 15
                      BandCase{256, 43, 1, 4, 15, 4},    // volume 256^3, D = 9
                      BandCase{61, 7, 1, 2, 15, 4},      // a last band of 13 rows of 16
                      BandCase{47, 5, 2, 4, 9, 3},       // channels, a last band of 15
                      BandCase{1, 683, 1, 7, 15, 1},     // the plane: a layer is one row
                      BandCase{2, 1, 1, 1, 15, 1}));     // more threads than rows

TEST(ParallelSplit, RethrowsAFailureOnTheCallersThreadAndStaysUsable) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::atomic<int> after{0};
    try {
      runUnits(1000, 8, [&](std::size_t, std::size_t first, std::size_t end) {
        for (std::size_t u = first; u < end; ++u)
          if (u == 537) throw std::runtime_error("unit 537");
        ++after;
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unit 537");
    }
  }
  EXPECT_EQ(unitCounts(1000, 8, false), std::vector<int>(1000, 1));
}

TEST(ParallelSplit, CallersOnSeveralThreadsAtOnceEachGetEveryUnit) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 3; ++c)
    callers.emplace_back([&] {
      for (int i = 0; i < 30; ++i)
        if (unitCounts(513, 6, false) != std::vector<int>(513, 1)) ++wrong;
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong, 0);
}

// A step that finds the pool held by another call's step runs on its own
// calling thread alone, every unit once.
TEST(ParallelSplit, AStepThatFindsThePoolHeldRunsOnItsCallingThreadAlone) {
  const StepThreads held(4);
  std::thread([] {
    const StepThreads second(4);
    EXPECT_EQ(second.count(), 1u);
    std::vector<int> counts(100);
    second.run(counts.size(), [&](std::size_t worker, std::size_t first, std::size_t end) {
      EXPECT_EQ(worker, 0u);
      for (std::size_t u = first; u < end; ++u) ++counts[u];
    });
    EXPECT_EQ(counts, std::vector<int>(100, 1));
  }).join();
}

#if !defined(_WIN32) && !defined(__SANITIZE_THREAD__)
// A child made by fork has none of the parent's workers; its calls must
// still end, with every unit done.
TEST(ParallelSplit, AForkedChildRunsWithoutItsParentsWorkers) {
  ASSERT_EQ(unitCounts(300, 8, false), std::vector<int>(300, 1));  // the parent's workers exist
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(unitCounts(300, 8, false) == std::vector<int>(300, 1) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
#endif

enum class Variant { Volume, Plane };

struct ThreadedCase {
  const char* name;
  Variant variant;
  int w, h, d, c;
  int diameter;
  bool mask;  // values 0 and 1, so that the integer path qualifies
  KernelChoice kernel;
  IntegerPath integerPath;
  unsigned threads;
};

std::ostream& operator<<(std::ostream& out, const ThreadedCase& k) { return out << k.name; }

CImg<float> termOf(const ThreadedCase& k, const CImg<float>& image, unsigned threads) {
  KernelOptions o;
  o.kernel = k.kernel;
  o.integerPath = k.integerPath;
  o.threads = threads;
  o.addendsPerThread = 1;  // threads even for these small images
  return k.variant == Variant::Volume ? volumeBallTerm(image, k.diameter, o)
                                      : planeDiscTerm(image, k.diameter, o);
}

CImg<float> inputOf(const ThreadedCase& k) {
  CImg<float> image = randomImage(k.w, k.h, k.d, k.c, 11);
  if (k.mask)
    for (float& v : image) v = v < 0.5f ? 0.0f : 1.0f;
  return image;
}

class ThreadedKernel : public ::testing::TestWithParam<ThreadedCase> {};

TEST_P(ThreadedKernel, GivesTheBitsOfOneThreadAndOfTheReference) {
  const ThreadedCase& k = GetParam();
  const CImg<float> image = inputOf(k);
  const CImg<float> reference = k.variant == Variant::Volume
                                    ? referenceVolumeBallTerm(image, k.diameter)
                                    : referencePlaneDiscTerm(image, k.diameter);
  const CImg<float> one = termOf(k, image, 1);
  EXPECT_TRUE(sameBits(one, reference));
  // Several runs: which thread takes which cut changes from run to run.
  for (int run = 0; run < 4; ++run) EXPECT_TRUE(sameBits(termOf(k, image, k.threads), reference));
}

constexpr KernelChoice kLayered = KernelChoice::Layered;
constexpr IntegerPath kOrdered = IntegerPath::Never;

INSTANTIATE_TEST_SUITE_P(
    Cuts, ThreadedKernel,
    ::testing::Values(
        // 3 groups of rows in flight, 23 rows each, cut into pieces of one row
        // across 7 threads: most cuts fall inside a group.
        ThreadedCase{"volume, cuts inside groups", Variant::Volume, 17, 23, 9, 1, 7, false,
                     kLayered, kOrdered, 7},
        ThreadedCase{"volume, more threads than rows", Variant::Volume, 3, 2, 2, 1, 3, false,
                     kLayered, kOrdered, 15},
        ThreadedCase{"volume, three channels", Variant::Volume, 9, 5, 6, 3, 5, false, kLayered,
                     kOrdered, 40},
        // Lines cut into bands whose last one is shorter than the others.
        ThreadedCase{"volume, bands of lines", Variant::Volume, 19, 61, 40, 1, 5, false,
                     kLayered, kOrdered, 15},
        ThreadedCase{"volume, bands of lines, integer path", Variant::Volume, 20, 47, 30, 2, 9,
                     true, kLayered, IntegerPath::Always, 9},
        // 33 lines: the last group of rows in flight holds one line.
        ThreadedCase{"plane, three channels", Variant::Plane, 70, 33, 1, 3, 9, false, kLayered,
                     kOrdered, 15},
        ThreadedCase{"plane, more threads than rows", Variant::Plane, 5, 2, 1, 1, 3, false,
                     kLayered, kOrdered, 15},
        ThreadedCase{"volume, integer path", Variant::Volume, 20, 18, 11, 2, 9, true, kLayered,
                     IntegerPath::Always, 6},
        ThreadedCase{"plane, integer path", Variant::Plane, 64, 41, 1, 2, 11, true, kLayered,
                     IntegerPath::Always, 6},
        ThreadedCase{"volume, direct sum", Variant::Volume, 13, 11, 7, 2, 5, false,
                     KernelChoice::Direct, kOrdered, 9},
        ThreadedCase{"plane, direct sum", Variant::Plane, 31, 17, 1, 2, 7, false,
                     KernelChoice::Direct, kOrdered, 9}),
    [](const ::testing::TestParamInfo<ThreadedCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The check that the integer path is exact looks at pieces of the input on
// several threads: one value that is no integer, in any piece, must send the
// call down the ordered sum.
TEST(ThreadedKernel, OneValueThatIsNoIntegerInAnyPieceKeepsTheOrderedSum) {
  const int w = 512, h = 300, c = 2;
  CImg<float> mask = randomImage(w, h, 1, c, 5);
  for (float& v : mask) v = v < 0.5f ? 0.0f : 1.0f;
  KernelOptions o;
  o.integerPath = IntegerPath::WhereExact;
  o.addendsPerThread = 1;
  o.threads = 8;
  const std::size_t plane = static_cast<std::size_t>(w) * h;
  for (std::size_t at : {std::size_t{0}, plane / 2, plane + 70000, 2 * plane - 1}) {
    CImg<float> image = mask;
    image[at] = 0.5f;
    EXPECT_TRUE(sameBits(planeDiscTerm(image, 9, o), referencePlaneDiscTerm(image, 9)))
        << "value 0.5 at element " << at;
  }
}

// Large enough for the import and the export to run on several threads, with
// extents that are no multiple of the copy's tiles.
TEST(ThreadedTransposes, ImportAndExportEveryElementInPlace) {
  const int dims[] = {389, 517, 11};  // rows, columns, pages
  const std::size_t count = static_cast<std::size_t>(dims[0]) * dims[1] * dims[2];
  std::vector<double> host(count);
  for (std::size_t i = 0; i < count; ++i) host[i] = static_cast<double>(i % 65521);
  const HostArrayView view{6, 3, dims, host.data()};
  const CImg<float> image = makeImageFromView(view, false, planCall(KernelOptions()));
  ASSERT_EQ(image.width(), dims[1]);
  ASSERT_EQ(image.height(), dims[0]);
  std::size_t wrong = 0;
  for (int z = 0; z < dims[2]; ++z)
    for (int x = 0; x < dims[1]; ++x)
      for (int y = 0; y < dims[0]; ++y)
        wrong += image(x, y, z) !=
                 static_cast<float>(host[y + static_cast<std::size_t>(dims[0]) * (x + dims[1] * z)]);
  EXPECT_EQ(wrong, 0u);
  std::vector<double> back(count, -1.0);
  populate_maltlab_array(image, back.data(), planCall(KernelOptions()));
  EXPECT_EQ(back, host);
}

}  // namespace
