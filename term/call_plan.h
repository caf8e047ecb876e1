#pragma once
// What a call fixes once, on its calling thread, before any of its steps
// runs: the instruction set of each family of kernels, the most threads it
// may use, and the options its kernel's plan follows. Once the image is
// known, the kernel's plan (kernel_plan.h) adds what follows from it: the
// path, its threads, its blocks and its pieces between polls. Every step
// (the import, the kernel, the export) takes this plan as an argument and
// its own count of threads from it, never more than the plan allows; none
// makes a plan of its own.
#include <cstddef>

#include "kernel_options.h"

struct RowKernels;
struct TransposeKernels;

struct CallPlan {
  // Read by the kernel's plan and the layered sums.
  const InstructionSet* rowKernelSet;  // never null: the set whose row kernels run
  const RowKernels* rowKernels;        // rowKernelSet's
  // Read by the import and the export.
  const TransposeKernels* transposes;
  // Read through threadsFor by every step.
  unsigned maxThreads;      // at least 1; 1 unless the build has OSMERIC_PARALLEL
  double addendsPerThread;  // KernelOptions::addendsPerThread
  // Read by the kernel's plan alone.
  KernelChoice kernel;
  IntegerPath integerPath;
  // Read by the kernel step, which polls it.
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

// The same with the plan's own addendsPerThread, for the kernels' additions.
inline std::size_t threadsForAddends(const CallPlan& plan, std::size_t units, double addends) {
  return threadsFor(plan, units, addends, plan.addendsPerThread);
}
