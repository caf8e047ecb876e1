// The huge-page advice: the huge pages it finds inside a buffer, a buffer
// that comes out of the advice as the caller left it but for the zeros it
// is allowed to write, and the first result of a process, which leaves the
// address space as it found it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "term/huge_page_advice.h"
#include "term/parallel_units.h"

namespace {

// The process's address space in KiB (VmSize), or -1 where there is none to read.
long addressSpaceKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

TEST(HugePageAdvice, LeavesTheBufferAsItWasButForZerosAtHugePageStarts) {
  for (const std::size_t bytes : {kHugePageAdviceBytes / 2, kHugePageAdviceBytes * 3 + 12345}) {
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes]);
    std::memset(buffer.get(), 0xA5, bytes);
    adviseHugePages(buffer.get(), bytes, planCall(KernelOptions()));
    const HugePageSpan inside = hugePagesInside(buffer.get(), bytes);
    const bool advised = inside.pages * kHugePageBytes >= kHugePageAdviceBytes;
    for (std::size_t i = 0; i < bytes; ++i) {
      const char* at = reinterpret_cast<const char*>(buffer.get()) + i;
      const bool pageStart = (reinterpret_cast<std::uintptr_t>(at) % kHugePageBytes) == 0 &&
                             at >= inside.first &&
                             at < inside.first + inside.pages * kHugePageBytes;
      if (buffer[i] != 0xA5 && !(advised && pageStart && buffer[i] == 0))
        FAIL() << bytes << "-byte buffer: byte " << i << " changed to " << int(buffer[i]);
    }
  }
}

// In one process, in this order: a result below the advice's size leaves
// the process before its first result; the next ones mark it.
TEST(HugePageAdvice, TheFirstLargeResultIsMarkedAndLeavesTheAddressSpaceAsItWas) {
  const struct {
    std::size_t bytes;
    bool written;
  } cases[] = {
      {kHugePageAdviceBytes / 2, false},
      {kHugePageAdviceBytes + 12345, true},
      {kHugePageAdviceBytes * 2, true},
  };
  const CallPlan plan = planCall(KernelOptions());
  // The parallel build's workers stay for the process's life, their stacks
  // with them: started first, so that only what the call maps counts.
  runUnits(plan.maxThreads, plan.maxThreads, [](std::size_t, std::size_t, std::size_t) {});
  for (const auto& c : cases) {
    const long before = addressSpaceKiB();
    afterResultWritten(c.bytes, plan);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's runtime maps its own bookkeeping as it goes (72 KiB
    // seen); what this guards against is a mapping of the result's size.
    EXPECT_LT(addressSpaceKiB() - before, long(kHugePageAdviceBytes / 1024 / 8))
        << c.bytes << " bytes";
#else
    EXPECT_EQ(addressSpaceKiB(), before) << c.bytes << " bytes";
#endif
    EXPECT_EQ(firstResultWritten(), c.written) << c.bytes << " bytes";
  }
}

TEST(HugePageAdvice, FindsTheWholeHugePagesInside) {
  // Addresses only: nothing is read or written there.
  const auto at = [](std::uintptr_t offset) {
    return reinterpret_cast<char*>(64 * kHugePageBytes + offset);
  };
  const struct {
    std::uintptr_t offset;
    std::size_t bytes, pages;
    std::uintptr_t first;
  } cases[] = {
      {0, 3 * kHugePageBytes, 3, 0},
      {1, 3 * kHugePageBytes, 2, kHugePageBytes},
      {kHugePageBytes - 1, 2 * kHugePageBytes + 1, 2, kHugePageBytes},
      {1, kHugePageBytes, 0, kHugePageBytes},
  };
  for (const auto& c : cases) {
    const HugePageSpan inside = hugePagesInside(at(c.offset), c.bytes);
    EXPECT_EQ(inside.pages, c.pages) << c.offset << " + " << c.bytes;
    if (c.pages) {
      EXPECT_EQ(inside.first, at(c.first)) << c.offset << " + " << c.bytes;
    }
  }
}

}  // namespace
