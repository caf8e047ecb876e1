/*
 * Expands the instruction set list into one bool function per check, each returning the condition
 * its entry gives.
 */
#include "cpu_checks.h"

#if defined(__APPLE__)
#include "term/darwin_cpu_features.h"
#define OSMERIC_CPU_SUPPORTS(feature) darwinCpuSupports(feature)
#else
#define OSMERIC_CPU_SUPPORTS(feature) __builtin_cpu_supports(feature)
#endif

#define OSMERIC_DEFINE_CPU_CHECK(check, condition) \
  bool check() { return condition; }
OSMERIC_CPU_CHECKS(OSMERIC_DEFINE_CPU_CHECK)
