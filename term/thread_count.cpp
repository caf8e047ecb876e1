/*
 * Counts the CPUs in the calling thread's affinity mask and lets the variable only lower that
 * count: a malformed value parses to 0, meaning no request.
 */
#include "thread_count.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

unsigned cpusOfThisProcess() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  // hardware_concurrency() may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned threadCountFromEnvironment(const char* value) {
  if (!value || !*value) return 0;
  unsigned count = 0;
  for (const char* c = value; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    // Past any machine's CPUs it lowers nothing: held at UINT_MAX.
    const unsigned digit = static_cast<unsigned>(*c - '0');
    // Tested before multiplying, so nothing wraps; with 32 bits, 429496729 takes a 5 but saturates
    // on a 6.
    count = count > (UINT_MAX - digit) / 10 ? UINT_MAX : count * 10 + digit;
  }
  return count;
}

unsigned threadCountAsked() {
  const unsigned cpus = cpusOfThisProcess();
  const unsigned asked = threadCountFromEnvironment(std::getenv("OSMERIC_NUM_THREADS"));
  return asked > 0 ? std::min(asked, cpus) : cpus;
}
