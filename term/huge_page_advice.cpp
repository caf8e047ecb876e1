#include "huge_page_advice.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "kernel_options.h"
#include "parallel_units.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
// Huge pages a thread must have to fault for the parallel build to start it.
constexpr double kPagesPerThread = 8;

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

void adviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const HugePageSpan inside = hugePagesInside(data, bytes);
  if (inside.pages * kHugePageBytes < kHugePageAdviceBytes) return;
  const std::size_t pages = std::min(inside.pages, freeHugePages());
  if (pages == 0 || madvise(inside.first, pages * kHugePageBytes, MADV_HUGEPAGE) != 0) return;
  // The allocator hands out the blocks freed last first, and a block may
  // come slow: compacted on the spot, or memory that a virtual machine's
  // host took back. So the advised pages are faulted here, each thread's
  // share in order, and once a share's pages have taken more of its
  // thread's time than the 4 KiB faults they replace, the rest of the share
  // goes without the advice. Time a thread spends preempted does not count.
  // The buffer is about to be overwritten.
  const std::size_t threads =
      threadsFor(pages, static_cast<double>(pages), defaultThreadCount(), kPagesPerThread);
  runUnits(pages, threads, [&](std::size_t, std::size_t firstPage, std::size_t endPage) {
    const std::chrono::nanoseconds start = threadTime();
    for (std::size_t page = firstPage; page < endPage; ++page) {
      char* const at = inside.first + page * kHugePageBytes;
      *static_cast<volatile char*>(at) = 0;
      if (threadTime() - start > (page - firstPage + 1) * kSlowHugePageFault) {
        if (page + 1 < endPage)
          madvise(at + kHugePageBytes, (endPage - page - 1) * kHugePageBytes, MADV_NOHUGEPAGE);
        return;
      }
    }
  });
#else
  (void)data, (void)bytes;
#endif
}

namespace {

// The free huge pages of one line of /proc/buddyinfo,
//   "Node 0, zone   Normal    485   7204 ...   832"
// (counts of free blocks of 2^order 4 KiB pages, order 0 first); 0 for a
// line without "zone".
std::size_t freeHugePagesOfLine(const char* line, const char* end) {
  constexpr int kHugeOrder = 9;  // 2^9 4 KiB pages
  const char* p = line;
  while (p + 4 <= end && !(p[0] == 'z' && p[1] == 'o' && p[2] == 'n' && p[3] == 'e')) ++p;
  if (p + 4 > end) return 0;
  p += 4;
  while (p < end && *p == ' ') ++p;
  while (p < end && *p != ' ') ++p;  // the zone's name
  std::size_t pages = 0;
  for (int order = 0; p < end; ++order) {
    while (p < end && *p == ' ') ++p;
    std::size_t count = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) count = count * 10 + (*p - '0');
    if (order >= kHugeOrder && order - kHugeOrder < 16) pages += count << (order - kHugeOrder);
    while (p < end && *p != ' ') ++p;
  }
  return pages;
}

}  // namespace

std::size_t freeHugePagesIn(const char* text, std::size_t length) {
  std::size_t pages = 0;
  for (const char* line = text; line < text + length;) {
    const char* end = line;
    while (end < text + length && *end != '\n') ++end;
    pages += freeHugePagesOfLine(line, end);
    line = end + 1;
  }
  return pages;
}

std::size_t freeHugePages() {
#if defined(__linux__)
  // Plain system calls: no allocation, no exception.
  const int file = open("/proc/buddyinfo", O_RDONLY | O_CLOEXEC);
  if (file < 0) return SIZE_MAX;
  char text[4096];
  std::size_t length = 0;
  while (length < sizeof text) {
    const ssize_t got = read(file, text + length, sizeof text - length);
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  close(file);
  if (length == 0 || length == sizeof text) return SIZE_MAX;
  return freeHugePagesIn(text, length);
#else
  return SIZE_MAX;
#endif
}
