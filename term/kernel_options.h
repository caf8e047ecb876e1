#pragma once
// How a kernel call runs, for the tests and the benchmark; the plug-in always
// takes the defaults. None of these choices changes a bit of the result.
#include "cancellation.h"

// A row of the table of instruction sets (instruction_sets.h); only the
// kernels and the callers that pick a set need its interface.
struct InstructionSet;

enum class IntegerPath {
  Detect,     // take it where it pays and one pass over the input shows it exact
  WhereExact, // take it wherever it is exact, paying or not
  Never,      // always the ordered sum
  Always,     // skip the check: only for inputs known to qualify
};

// The layered kernels hold a ring of padded layers and lists that grow with
// the diameter; the direct sum needs neither and serves footprints too large
// for them.
enum class KernelChoice {
  Auto,     // layered within the workspace budget, direct beyond it
  Layered,  // tests and benchmarks only: no budget
  Direct,
};

// The most threads a call takes unless its options say: 1, or in a build
// with OSMERIC_PARALLEL the CPUs this process may run on (its CPU affinity),
// lowered by OSMERIC_NUM_THREADS when that holds a positive integer. Both
// are read at each call, on the calling thread.
unsigned defaultThreadCount();

struct KernelOptions {
  KernelChoice kernel = KernelChoice::Auto;
  IntegerPath integerPath = IntegerPath::Detect;
  // The set whose row kernels run, and the one whose transposes run; null
  // for the best this CPU has. A set given must have that family's file.
  const InstructionSet* instructionSet = nullptr;
  const InstructionSet* transposeSet = nullptr;
  // An upper bound: small calls use fewer threads; 0 for defaultThreadCount().
  // Ignored unless the build has OSMERIC_PARALLEL.
  unsigned threads = 0;
  // Additions a thread must have to be worth waking: several times what
  // handing a step to the kept workers costs, at the fastest instruction
  // set. A call below twice this stays on the caller's thread.
  double addendsPerThread = 32.0 * 1024 * 1024;
  // None by default: the call runs to its end.
  CancellationCheck cancellation;
};
