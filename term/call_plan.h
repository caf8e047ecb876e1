#pragma once
// What a call fixes once, on its calling thread, before any of its steps
// runs: the instruction set of its row kernels, the most threads it may use
// and, once the image is known, the path its kernel takes. Every step (the
// import, the integer check, the kernel, the export) takes its own count of
// threads from the plan, never more than the plan allows.
#include <cstddef>

#include "kernel_options.h"

// The layered kernels' path, fixed in footprintTerm for the whole call, as
// is the choice between them and the direct sum.
enum class KernelPath {
  Ordered,  // each sum in the order of visit
  Integer,  // over running sums, exact for this image (integer_path.h)
};

struct RowKernels;
struct TransposeKernels;

struct CallPlan {
  const InstructionSet* rowKernelSet;   // never null: the set whose row kernels run
  const RowKernels* rowKernels;         // rowKernelSet's
  const TransposeKernels* transposes;   // the import's and the export's
  unsigned maxThreads;                   // at least 1; 1 unless the build has OSMERIC_PARALLEL
  double termsPerThread;                 // KernelOptions::termsPerThread
  KernelChoice kernel;
  IntegerPath integerPath;
  CancellationCheck cancellation;
};

// The plan of a call made with these options. Without a count in the
// options, the most threads is defaultThreadCount(), asked here: the call
// follows the CPUs and OSMERIC_NUM_THREADS as they are when it starts.
CallPlan planCall(const KernelOptions& options);

// How many threads a step of `units` units worth `work` gets: at most the
// plan's, at most one per unit, and none that would do less than
// workPerThread.
std::size_t threadsFor(const CallPlan& plan, std::size_t units, double work,
                       double workPerThread);

// The same with the plan's own termsPerThread, for the kernels' additions.
inline std::size_t threadsForTerms(const CallPlan& plan, std::size_t units, double terms) {
  return threadsFor(plan, units, terms, plan.termsPerThread);
}
