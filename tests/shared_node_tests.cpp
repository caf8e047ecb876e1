// What a call takes of a shared node, through the built plug-in (Linux):
// threads that follow the CPUs this process may use and OSMERIC_NUM_THREADS,
// and no address space left behind beyond the workers' stacks (a thread
// that allocates from the heap reserves an arena of 64 MiB in glibc).
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host_call.h"
#include "process_status.h"

namespace {

constexpr bool kParallelPlugin = OSMERIC_PARALLEL_PLUGIN != 0;

// The workers' stacks (term/worker_pool.cpp) and their guard pages.
constexpr long long kWorkerStackKiB = 2048 + 4;

HostArray imageOf(std::vector<int> dims) {
  HostArray image = makeArray(mxSINGLE_CLASS, dims);
  float* v = elementsOf<float>(image);
  for (std::size_t i = 0; i < mxTestElementCount(image.get()); ++i)
    v[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
  return image;
}

// OSMERIC_NUM_THREADS for one scope; null unsets it.
class ThreadsVariable {
 public:
  explicit ThreadsVariable(const char* value) {
    if (value)
      setenv("OSMERIC_NUM_THREADS", value, 1);
    else
      unsetenv("OSMERIC_NUM_THREADS");
  }
  ~ThreadsVariable() { unsetenv("OSMERIC_NUM_THREADS"); }
};

// The threads of this process once those that ended have gone.
int settledThreads() {
  int count = threadsOfThisProcess();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int now = threadsOfThisProcess();
    if (now == count) break;
    count = now;
  }
  return count;
}

class SharedNode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // ThreadSanitizer starts a thread of its own once a process has two:
    // it is there before anything is counted.
    std::thread([] {}).join();
  }
};

struct ThreadCase {
  const char* name;
  int cpus;               // of this thread's affinity mask; 0 for all of them
  const char* variable;   // OSMERIC_NUM_THREADS, or null
  int asked;              // what a valid variable asks for; 0 when it is ignored
};

class ThreadCount : public SharedNode, public ::testing::WithParamInterface<ThreadCase> {};

// The workers a large call starts: one fewer than its threads.
TEST_P(ThreadCount, FollowsTheAffinityAndTheVariable) {
  const ThreadCase& c = GetParam();
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int available = CPU_COUNT(&all);
  if (c.cpus > 0 && available <= c.cpus) GTEST_SKIP() << "needs more than " << c.cpus << " CPUs";
  // 4 Mi pixels at D = 9 pay for about 40 threads.
  if (available > 40) GTEST_SKIP() << "the call pays for fewer threads than this machine has";
  cpu_set_t mask = all;
  if (c.cpus > 0) {
    CPU_ZERO(&mask);
    for (int cpu = 0, kept = 0; kept < c.cpus; ++cpu)
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &mask);
        ++kept;
      }
  }
  const int cpus = c.cpus > 0 ? c.cpus : available;
  const int expected = !kParallelPlugin ? 1 : c.asked > 0 ? std::min(c.asked, cpus) : cpus;
  const HostArray image = imageOf({256, 256, 64});
  const HostArray diameter = makeScalar(9);
  int workers = -1;
  {
    const MexPlugin plugin(OSMERIC_VOLUMETRIC_PLUGIN);
    const int before = settledThreads();
    ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
    {
      const ThreadsVariable variable(c.variable);
      const HostArray result = callPlugin(plugin, {image.get(), diameter.get()});
      EXPECT_TRUE(result);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    workers = threadsOfThisProcess() - before;
  }  // unloaded: its workers joined
  EXPECT_EQ(workers, expected - 1) << cpus << " CPUs, OSMERIC_NUM_THREADS "
                                   << (c.variable ? c.variable : "unset");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadCount,
    ::testing::Values(ThreadCase{"AllCpus", 0, nullptr, 0}, ThreadCase{"TwoCpus", 2, nullptr, 0},
                      ThreadCase{"ThreeCpusAskedTwo", 3, "2", 2},
                      ThreadCase{"TwoCpusAskedEight", 2, "8", 8},
                      ThreadCase{"AskedOne", 0, "1", 1}, ThreadCase{"AskedThree", 0, "3", 3},
                      // Not a positive integer: ignored.
                      ThreadCase{"Zero", 0, "0", 0}, ThreadCase{"Negative", 0, "-2", 0},
                      ThreadCase{"Signed", 0, "+2", 0}, ThreadCase{"Trailing", 0, "2x", 0},
                      ThreadCase{"Spaced", 0, " 2", 0}, ThreadCase{"Fraction", 0, "2.5", 0},
                      ThreadCase{"Empty", 0, "", 0}),
    [](const ::testing::TestParamInfo<ThreadCase>& info) { return info.param.name; });

// After one call, and after ten, the parallel calls hold no more address
// space than a call on one thread, but for the workers' stacks.
TEST_F(SharedNode, CallsLeaveNoAddressSpaceBeyondTheWorkersStacks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator is not glibc's";
#endif
  if (const char* preload = std::getenv("LD_PRELOAD"))
    if (std::strstr(preload, "vgpreload")) GTEST_SKIP() << "memcheck's allocator is not glibc's";
  constexpr long long kSlackKiB = 8 * 1024;
  const HostArray image = imageOf({1024, 1024, 16});
  const HostArray diameter = makeScalar(9);
  const MexPlugin plugin(OSMERIC_VOLUMETRIC_PLUGIN);
  const int before = settledThreads();
  {
    const ThreadsVariable oneThread("1");
    ASSERT_TRUE(callPlugin(plugin, {image.get(), diameter.get()}));
  }
  const long long single = addressSpaceOfThisProcess().sizeKiB;
  for (int call = 1; call <= 10; ++call) {
    ASSERT_TRUE(callPlugin(plugin, {image.get(), diameter.get()}));
    if (call != 1 && call != 10) continue;
    const long long workers = threadsOfThisProcess() - before;
    const long long size = addressSpaceOfThisProcess().sizeKiB;
    EXPECT_LE(size, single + workers * kWorkerStackKiB + kSlackKiB)
        << "after call " << call << ": " << size << " KiB on " << workers + 1
        << " threads, " << single << " KiB on one";
  }
}

}  // namespace
