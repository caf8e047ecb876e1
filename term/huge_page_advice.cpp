#include "huge_page_advice.h"

#include "memory_headroom.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "parallel_units.h"
#include "timeline.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <time.h>
#endif

namespace {

std::atomic<bool> resultWritten{false};

#if defined(__linux__)
// Huge pages a thread must have to fault for the parallel build to start it:
// a huge page is 0.1 to 0.2 ms of zeroing, and waking a worker costs about
// 0.1 ms (with 8, a 192^3 image's 14 pages were faulted on one thread, 10 %
// of the call on 15).
constexpr double kPagesPerThread = 2;

// The calling thread's processor time, page faults included.
std::chrono::nanoseconds threadTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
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
  OSMERIC_TIMELINE_STEP(Faults);
  // The allocator hands out the blocks freed last first, and a block may
  // come slow: compacted on the spot, or memory that a virtual machine's
  // host took back. So the advised pages are faulted here, each thread's
  // share in order, and (past the first result) once a share's pages have
  // taken more of its thread's time than the 4 KiB faults they replace, the
  // rest of the share goes without the advice. Time a thread spends
  // preempted does not count. The buffer is about to be overwritten.
  const bool timed = firstResultWritten();
  const std::size_t threads = threadsFor(plan, pages, static_cast<double>(pages), kPagesPerThread);
  runUnits(pages, threads, [&](std::size_t, std::size_t firstPage, std::size_t endPage) {
    const std::chrono::nanoseconds start = threadTime();
    for (std::size_t page = firstPage; page < endPage; ++page) {
      char* const at = inside.first + page * kHugePageBytes;
      *static_cast<volatile char*>(at) = 0;
      if (timed && threadTime() - start > (page - firstPage + 1) * kSlowHugePageFault) {
        if (page + 1 < endPage)
          madvise(at + kHugePageBytes, (endPage - page - 1) * kHugePageBytes, MADV_NOHUGEPAGE);
        return;
      }
    }
  });
#else
  (void)data, (void)bytes, (void)plan;
#endif
}

bool firstResultWritten() { return resultWritten.load(std::memory_order_relaxed); }

void afterResultWritten(std::size_t bytes, const CallPlan& plan) {
  if (bytes < kHugePageAdviceBytes || firstResultWritten()) return;
  OSMERIC_TIMELINE_STEP(Ready);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes <= memoryHeadroomBytes() / 2) {
    // A mapping of its own, so that unmapping it hands its huge pages back
    // at once; where the mapping is refused (an address-space limit), the
    // second call meets new memory as it would have.
    const std::size_t mapped = bytes + kHugePageBytes;
    void* const block =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block != MAP_FAILED) {
      adviseHugePages(block, mapped, plan);  // still untimed: no result yet
      munmap(block, mapped);
    }
  }
#else
  (void)plan;
#endif
  resultWritten.store(true, std::memory_order_relaxed);
}
