#include "cpu_checks.h"

#define OSMERIC_DEFINE_CPU_CHECK(check, condition) \
  bool check() { return condition; }
OSMERIC_CPU_CHECKS(OSMERIC_DEFINE_CPU_CHECK)
