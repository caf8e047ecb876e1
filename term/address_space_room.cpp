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

// The page glibc adds to a block it maps (its header, rounded up).
constexpr std::size_t kMappedBlockExtraBytes = std::size_t{4} << 10;

// Whether the mapping glibc would make for a block of `bytes` can be had:
// made and unmapped at once, counted against the address-space cap and the
// commit limit, no page of it touched.
bool mappingFits(std::size_t bytes) {
  const std::size_t mapped = bytes + kMappedBlockExtraBytes;
  if (mapped < bytes) return false;
  void* const probe =
      mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  munmap(probe, mapped);
  return true;
}

}  // namespace
#endif

bool roomForHeapBlock(std::size_t bytes) {
#if defined(__GLIBC__)
  if (bytes < kLargeHeapBlockBytes) return true;
  if (mappingFits(bytes)) return true;
  // The heaps' free bytes may serve a part, and the address space the rest:
  // refused only when both together fall short. Before glibc 2.33 (the
  // Octave package builds on the user's machine) the count wraps at 2 GiB:
  // the heap is given its try.
#if __GLIBC_PREREQ(2, 33)
  const std::size_t freeBytes = mallinfo2().fordblks;
  return freeBytes >= bytes || mappingFits(bytes - freeBytes);
#else
  return true;
#endif
#else
  (void)bytes;
  return true;
#endif
}
