#pragma once
// The one table of instruction sets, made from the one list of sets in
// CMakeLists.txt: best first, the baseline last. A row holds each family's
// file of its set, the row kernels and the transposes, each with its own
// availability check (cpu_checks.h), built for the baseline so that it runs
// before anything of the set. The plug-in runs on its users' machines, so a
// call's plan (call_plan.h) asks each family's checks once and keeps the
// first row this CPU and OS run.
#include <cstddef>

#include "row_accumulation.h"
#include "transpose_kernels.h"

// One family's file of a set; both null where the set has no file of the
// family.
template <class Kernels>
struct FamilyFile {
  bool (*available)();  // whether this CPU and OS run the file
  const Kernels* kernels;
  bool runs() const { return kernels && available(); }
};

struct InstructionSet {
  const char* name;
  FamilyFile<RowKernels> rowKernels;
  FamilyFile<TransposeKernels> transposes;
};

struct InstructionSetTable {
  const InstructionSet* first;
  std::size_t count;
  const InstructionSet* begin() const { return first; }
  const InstructionSet* end() const { return first + count; }
  const InstructionSet& baseline() const { return first[count - 1]; }
  // The first row whose file of the family this machine runs; the baseline
  // has every family and runs everywhere, so the search always ends on one.
  template <class Kernels>
  const InstructionSet& best(FamilyFile<Kernels> InstructionSet::*family) const {
    for (const InstructionSet& set : *this)
      if ((set.*family).runs()) return set;
    return baseline();
  }
};

// Every set this build has.
InstructionSetTable instructionSets();
