// The built plug-ins loaded, called and unloaded over and over, as a host
// does on "clear mex": in the parallel build every worker must be joined
// before the plug-in's code is unmapped, and none may be left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host_call.h"
#include "process_status.h"

namespace {

// A joined thread can stay listed for a moment after its join returns, until
// the system has reaped it: the count is given a second to come down.
int threadsSettlingTo(int expected) {
  int count = threadsOfThisProcess();
  for (int i = 0; i < 100 && count != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = threadsOfThisProcess();
  }
  return count;
}

class Unload : public ::testing::TestWithParam<const char*> {};

TEST_P(Unload, LeavesNoThreadAndTheNextLoadGivesTheSameBits) {
  // Large enough that the parallel build spreads import, kernel and export.
  HostArray image = makeArray(7, {96, 128, 64});
  float* v = elementsOf<float>(image);
  for (std::size_t i = 0; i < mxTestElementCount(image.get()); ++i)
    v[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
  HostArray diameter = makeScalar(9);
  int before = threadsOfThisProcess();
  std::vector<double> first;
  for (int load = 0; load < 30; ++load) {
    {
      const MexPlugin plugin(GetParam());
      HostArray result = callPlugin(plugin, {image.get(), diameter.get()});
      ASSERT_TRUE(result);
      if (load == 0) first = valuesOf(result.get());
      EXPECT_EQ(valuesOf(result.get()), first) << "load " << load;
    }  // unloaded here
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer starts a thread of its own once the process has more
    // than one; the builds without it check the first unload.
    if (load == 0) before = threadsSettlingTo(before + 1);
#endif
    ASSERT_EQ(threadsSettlingTo(before), before) << "after unload " << load;
  }
}

INSTANTIATE_TEST_SUITE_P(BothVariants, Unload,
                         ::testing::Values(OSMERIC_VOLUMETRIC_PLUGIN, OSMERIC_PLANAR_PLUGIN));

}  // namespace
