// The huge-page advice: the huge pages it finds inside a buffer, and a
// buffer that comes out of the advice as the caller left it but for the
// zeros it is allowed to write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "term/huge_page_advice.h"

namespace {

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
