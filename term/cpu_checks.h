#pragma once
// Whether this CPU and OS run a set's file of a family, one check for each
// list of CPU features in the list of instruction sets (CMakeLists.txt).
// Each asks the runtime, which also checks that the OS saves the wide
// registers. They are built for the baseline, so that they run before
// anything of a set.
#include "instruction_set_list.h"

#define OSMERIC_DECLARE_CPU_CHECK(check, condition) bool check();
OSMERIC_CPU_CHECKS(OSMERIC_DECLARE_CPU_CHECK)
#undef OSMERIC_DECLARE_CPU_CHECK
