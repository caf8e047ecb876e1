#include "term/darwin_cpu_features.h"

#if defined(__APPLE__) && defined(__x86_64__)
#include <cpuid.h>
#include <sys/sysctl.h>

#include <cstdint>
#include <cstring>

namespace {

// A feature as the processor states it (a bit of a CPUID leaf's register)
// and as the system does (a sysctl that is 1 when it saves the state).
struct Feature {
  const char* name;
  unsigned leaf;
  int reg;  // 1 = ebx, 2 = ecx
  unsigned bit;
  const char* sysctl;
};

constexpr Feature kFeatures[] = {
    {"fma", 1, 2, 12, "hw.optional.fma"},
    {"avx2", 7, 1, 5, "hw.optional.avx2_0"},
    {"avx512f", 7, 1, 16, "hw.optional.avx512f"},
};

bool processorHas(const Feature& f) {
  unsigned r[4] = {0, 0, 0, 0};
  if (!__get_cpuid_count(f.leaf, 0, &r[0], &r[1], &r[2], &r[3])) return false;
  return (r[f.reg] >> f.bit) & 1u;
}

bool systemHas(const Feature& f) {
  std::int32_t value = 0;
  std::size_t size = sizeof value;
  return sysctlbyname(f.sysctl, &value, &size, nullptr, 0) == 0 && value == 1;
}

}  // namespace

bool darwinCpuSupports(const char* feature) {
  for (const Feature& f : kFeatures)
    if (std::strcmp(f.name, feature) == 0) return processorHas(f) && systemHas(f);
  return false;
}

#else

// Built everywhere, so that every list of sources (the Octave package's too)
// is the same; off Intel Macs no check asks.
bool darwinCpuSupports(const char*) { return false; }

#endif
