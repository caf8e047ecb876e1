#include "call_plan.h"

#include <algorithm>

#include "instruction_sets.h"

#if OSMERIC_PARALLEL
#include <climits>
#include <cstdlib>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif
#endif

namespace {

#if OSMERIC_PARALLEL
// The CPUs this thread may run on, which is what taskset and a scheduler's
// CPUs per task set; the machine's count where the mask cannot be read
// (a machine of more CPUs than a cpu_set_t holds).
unsigned cpusOfThisProcess() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// The count that OSMERIC_NUM_THREADS gives, or 0 when the variable is unset
// or not a positive integer: digits only, no sign, no space.
unsigned threadCountFromEnvironment(const char* value) {
  if (!value || !*value) return 0;
  unsigned count = 0;
  for (const char* c = value; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    // Past any machine's CPUs it lowers nothing: held at UINT_MAX.
    const unsigned digit = static_cast<unsigned>(*c - '0');
    count = count > (UINT_MAX - digit) / 10 ? UINT_MAX : count * 10 + digit;
  }
  return count;
}
#endif

}  // namespace

unsigned defaultThreadCount() {
#if OSMERIC_PARALLEL
  const unsigned cpus = cpusOfThisProcess();
  const unsigned asked = threadCountFromEnvironment(std::getenv("OSMERIC_NUM_THREADS"));
  return asked > 0 ? std::min(asked, cpus) : cpus;
#else
  return 1;
#endif
}

CallPlan planCall(const KernelOptions& options) {
  CallPlan plan;
  // Each family's checks are asked here, once for the call.
  const InstructionSetTable sets = instructionSets();
  plan.rowKernelSet =
      options.instructionSet ? options.instructionSet : &sets.best(&InstructionSet::rowKernels);
  plan.rowKernels = plan.rowKernelSet->rowKernels.kernels;
  plan.transposes = (options.transposeSet ? options.transposeSet
                                          : &sets.best(&InstructionSet::transposes))
                        ->transposes.kernels;
#if OSMERIC_PARALLEL
  plan.maxThreads = options.threads > 0 ? options.threads : defaultThreadCount();
#else
  plan.maxThreads = 1;
#endif
  plan.addendsPerThread = options.addendsPerThread;
  plan.kernel = options.kernel;
  plan.integerPath = options.integerPath;
  plan.cancellation = options.cancellation;
  return plan;
}

std::size_t threadsFor(const CallPlan& plan, std::size_t units, double work,
                       double workPerThread) {
  const double worthwhile = std::max(1.0, work / std::max(workPerThread, 1.0));
  return static_cast<std::size_t>(std::min({static_cast<double>(plan.maxThreads),
                                            static_cast<double>(std::max<std::size_t>(units, 1)),
                                            worthwhile}));
}
