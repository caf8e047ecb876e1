// What the check before a large heap block costs (Linux): roomForHeapBlock
// on blocks of 32, 128 and 512 MiB, each beside writing the same bytes once
// into fresh memory, which every such block is made for.
//
//   osmeric_heap_room [CHECKS]
//
// Prints, per size, the check's mean time over CHECKS (default 200), the
// least time of three fresh writes, and their ratio.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "term/address_space_room.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The least of three writes of `bytes` into a mapping made for each.
double freshWriteSeconds(std::size_t bytes) {
  double least = 1e30;
  for (int run = 0; run < 3; ++run) {
    void* const block =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return -1;
    const Clock::time_point start = Clock::now();
    std::memset(block, 1, bytes);
    least = std::min(least, secondsSince(start));
    munmap(block, bytes);
  }
  return least;
}

}  // namespace

int main(int argc, char** argv) {
  const int checks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  for (const std::size_t mib : {32, 128, 512}) {
    const std::size_t bytes = mib << 20;
    int room = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < checks; ++i) room += roomForHeapBlock(bytes);
    const double check = secondsSince(start) / checks;
    const double fresh = freshWriteSeconds(bytes);
    std::printf("%4zu MiB  check %6.2f us  fresh write %8.2f ms  check / fresh %.1e  (room %d/%d)\n",
                mib, check * 1e6, fresh * 1e3, check / fresh, room, checks);
  }
  return 0;
}
