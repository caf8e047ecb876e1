#include "huge_page_advice.h"

#include <chrono>
#include <cstdint>

#include "kernel_options.h"
#include "parallel_units.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <time.h>
#endif

namespace {

#if defined(__linux__)
// Huge pages a thread must have to fault for the parallel build to start it.
constexpr double kPagesPerThread = 8;

// The pages a buffer without the advice is faulted in.
constexpr std::size_t kSmallPageBytes = 4096;

// The calling thread's processor time, page faults included.
std::chrono::nanoseconds threadTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Faults the huge page's worth at `at` with 4 KiB pages, as the caller's
// writes would, and tells whether that took less of this thread's time
// than `hugePage`.
bool smallPagesFaster(char* at, std::chrono::nanoseconds hugePage) {
  if (madvise(at, kHugePageBytes, MADV_NOHUGEPAGE) != 0) return false;
  const std::chrono::nanoseconds start = threadTime();
  for (std::size_t page = 0; page < kHugePageBytes; page += kSmallPageBytes)
    *static_cast<volatile char*>(at + page) = 0;
  return threadTime() - start < hugePage;
}
#endif

}  // namespace

HugePageSpan hugePagesInside(void* data, std::size_t bytes) {
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const std::uintptr_t last = (begin + bytes) / kHugePageBytes * kHugePageBytes;
  return {reinterpret_cast<char*>(first), last > first ? (last - first) / kHugePageBytes : 0};
}

void adviseHugePages(void* data, std::size_t bytes, const CallPlan& plan) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const HugePageSpan inside = hugePagesInside(data, bytes);
  if (inside.pages * kHugePageBytes < kHugePageAdviceBytes) return;
  const std::size_t pages = inside.pages;
  if (madvise(inside.first, pages * kHugePageBytes, MADV_HUGEPAGE) != 0) return;
  // The allocator hands out the blocks freed last first, and a block may
  // come slow: compacted on the spot, or memory that a virtual machine's
  // host took back. So the advised pages are faulted here, each thread's
  // share in order. Once a share's pages have taken more of its thread's
  // time than kSlowHugePageFault each, the next huge page's worth is faulted
  // with 4 KiB pages and timed against the last huge page: the rest of the
  // share keeps 4 KiB pages if they came faster, and is timed anew if not
  // (against the average, fast pages first would hide the slow ones).
  // Compaction slows the huge pages alone; memory that the host took back
  // slows both. Time a thread spends preempted does not count. The buffer
  // is about to be overwritten.
  const std::size_t threads = threadsFor(plan, pages, static_cast<double>(pages), kPagesPerThread);
  runUnits(pages, threads, [&](std::size_t, std::size_t firstPage, std::size_t endPage) {
    // The pages from `from` on, faulted since `since`, are those timed
    // against kSlowHugePageFault; `before` is when the last page began.
    std::size_t from = firstPage;
    std::chrono::nanoseconds since = threadTime(), before = since;
    for (std::size_t page = firstPage; page < endPage; ++page) {
      char* const at = inside.first + page * kHugePageBytes;
      *static_cast<volatile char*>(at) = 0;
      const std::chrono::nanoseconds now = threadTime(), last = now - before;
      before = now;
      if (now - since <= (page - from + 1) * kSlowHugePageFault || page + 1 == endPage) continue;
      // Slow on average: the next huge page's worth with 4 KiB pages, against
      // the last huge page.
      char* const next = at + kHugePageBytes;
      if (!smallPagesFaster(next, last)) {
        ++page;  // faulted already
        from = page + 1;
        since = before = threadTime();
        continue;
      }
      if (page + 2 < endPage)
        madvise(next + kHugePageBytes, (endPage - page - 2) * kHugePageBytes, MADV_NOHUGEPAGE);
      return;
    }
  });
#else
  (void)data, (void)bytes, (void)plan;
#endif
}
