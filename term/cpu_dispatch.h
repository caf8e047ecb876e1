#pragma once
// The one place that picks the instruction set of the row kernels. The
// plug-in runs on its users' machines, so the choice is made at run time:
// AVX-512F, else AVX2 with FMA, where the CPU and the OS have them; the
// baseline otherwise.
#include "row_accumulation.h"

enum class InstructionSet { Baseline, Avx2, Avx512 };

// The best set this CPU runs; the same answer for the life of the process.
InstructionSet detectedInstructionSet();
bool instructionSetAvailable(InstructionSet set);

// Output rows the set's addSegments and addPrefixRuns run together.
int rowsInFlight(InstructionSet set);

void addSegments(InstructionSet set, const RowSegment* segments, std::size_t count,
                 std::size_t x0, std::size_t pixels, float* rows, std::size_t rowStride);
void addPrefixRuns(InstructionSet set, const PrefixRun* runs, std::size_t count, std::size_t x0,
                   std::size_t pixels, float* rows, std::size_t rowStride);
bool termsAreIntegers(InstructionSet set, const float* values, std::size_t count, float limit);
