#pragma once
// Advice to back a fresh buffer, about to be written whole, with huge pages
// (Linux's transparent huge pages, which a system may grant only to the
// buffers that ask): written with 4 KiB pages, a fresh buffer of 512 MiB is
// 131,072 page faults, the larger part of the time of filling it. Advice
// only: a buffer works the same whether it is taken or not.
#include <chrono>
#include <cstddef>

#include "call_plan.h"

// The size of a huge page, and the interior (its whole huge pages) below
// which no buffer is advised.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
constexpr std::size_t kHugePageAdviceBytes = std::size_t{8} << 20;

// Huge-page faults slower than this on average cost more than the 512
// faults of 4 KiB each one replaces (about 1.2 ms where this was measured).
constexpr std::chrono::microseconds kSlowHugePageFault{1000};

// The whole huge pages inside a buffer: `pages` of them from `first`.
struct HugePageSpan {
  char* first;
  std::size_t pages;
};
HugePageSpan hugePagesInside(void* data, std::size_t bytes);

// Asks for huge pages on the whole huge pages inside [data, data + bytes),
// and faults them in order (in the parallel build, each thread its share).
// Past the process's first result (firstResultWritten), it does so as long
// as they come fast on average; once they do not, the rest keeps 4 KiB
// pages. A fault that finds no free block waits while the kernel compacts
// memory (with the usual setting, defrag "madvise"), and a virtual
// machine's memory that its host took back is slow to touch: either can
// cost more than the 4 KiB faults it saves. Until the first result, the
// memory a call meets is new to the process whatever its page size, so its
// buffers keep huge pages whatever they cost: freed, they come back as the
// next call's warm huge pages, where 4 KiB pages would come back as
// fragments that no huge page can use, and the next calls would pay for
// new memory again. Writes a zero at the start of each huge page it
// faults; the allocator's bookkeeping around the buffer is left alone.
// Its threads are the plan's.
void adviseHugePages(void* data, std::size_t bytes, const CallPlan& plan);

// Whether a result of at least kHugePageAdviceBytes has gone through
// afterResultWritten in this process.
bool firstResultWritten();

// Called once a host block of `bytes`, just written, holds a result. A host
// keeps its last result while the next call makes its own buffers, so the
// second call of a process needs one host block of memory more than the
// first had: new to the process, and memory a virtual machine's host may
// have taken back (2 to 5 ms a huge page where this was measured; in 4 KiB
// pages about what the host's own writing of a fresh result costs, and the
// next calls short of huge pages). So after the process's first result of
// at least kHugePageAdviceBytes, where the memory the process may still
// take (memoryHeadroomBytes: free memory, and a batch job's limit) holds
// it twice, this faults that many bytes of huge pages in a mapping of its
// own and unmaps it: the second call finds them warm. Later results return
// at once.
void afterResultWritten(std::size_t bytes, const CallPlan& plan);
