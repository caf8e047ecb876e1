#pragma once
// Freed buffers go back to the heap and serve the next call, so that a
// timing leaves out the page faults of fresh mappings, for the plug-in's own
// buffers and the test host's arrays alike. glibc only; elsewhere a no-op.
#include <climits>
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Buffers under `limit` bytes are reused; with no limit, every buffer is.
inline void reuseFreedBuffers(std::size_t limit = static_cast<std::size_t>(-1)) {
#if defined(__GLIBC__)
  if (limit > static_cast<std::size_t>(INT_MAX)) {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
  } else {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(limit));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(limit));
  }
#else
  (void)limit;
#endif
}
