#include "address_space_room.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

#if defined(__GLIBC__)
namespace {

// glibc maps a block this large on its own (its largest threshold); below
// it, a block that cannot be had leaves no room for an arena's 64 MiB.
constexpr std::size_t kLargeHeapBlockBytes = std::size_t{32} << 20;

// Room for the block and the page glibc adds to a block it maps.
constexpr std::size_t kMappedBlockExtraBytes = std::size_t{4} << 10;

}  // namespace
#endif

bool roomForHeapBlock(std::size_t bytes) {
#if defined(__GLIBC__)
  if (bytes < kLargeHeapBlockBytes) return true;
  // The mapping glibc would make for the block, made and unmapped at once:
  // counted against the address-space cap and the commit limit, no page
  // of it touched.
  const std::size_t mapped = bytes + kMappedBlockExtraBytes;
  if (mapped < bytes) return false;
  void* const probe =
      mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe != MAP_FAILED) {
    munmap(probe, mapped);
    return true;
  }
  // A block freed on a heap may still serve: then it is worth the try.
  return mallinfo2().fordblks >= bytes;
#else
  (void)bytes;
  return true;
#endif
}
