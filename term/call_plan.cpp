/*
 * Settles a call's choices up front, kernels and thread limit among them, in one plan, from which
 * threadsFor() later sizes each piece of work.
 */
#include "call_plan.h"

#include <algorithm>

#include "instruction_sets.h"
#include "thread_count.h"

unsigned defaultThreadCount() {
#if OSMERIC_PARALLEL
  return threadCountAsked();
#else
  return 1;
#endif
}

CallPlan planCall(const KernelOptions& options) {
  CallPlan plan;
  // Each family's checks are asked here, once for the call.
  const InstructionSetTable sets = instructionSets();
  // A set named in the options is taken without asking its check.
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

// The least of the thread limit, the units and the work's worth, rounded down. Work 1000 at 300
// per thread gives 3.33, so 3 threads if limit and units allow. The floors of 1 avoid division by
// zero and a count of none.
std::size_t threadsFor(const CallPlan& plan, std::size_t units, double work,
                       double workPerThread) {
  const double worthwhile = std::max(1.0, work / std::max(workPerThread, 1.0));
  return static_cast<std::size_t>(std::min({static_cast<double>(plan.maxThreads),
                                            static_cast<double>(std::max<std::size_t>(units, 1)),
                                            worthwhile}));
}
