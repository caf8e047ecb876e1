#pragma once
// Whether a large block may be asked of the heap. In a process with more
// than one thread (the parallel build's workers), glibc's malloc answers a
// block the main heap cannot have by retrying in a new arena, which it makes
// for the calling thread and keeps for the life of the process: 64 MiB of
// address space reserved by a call that fails anyway, and a heap the host's
// next call may not get under a cap (ulimit -v). A process with one thread
// never retries. So the plug-in asks first whether the block would fit.
#include <cstddef>

// False when a block of `bytes` cannot be had: the heaps' free bytes and
// the room left in the address space fall short of it, even together. True
// for blocks below 32 MiB, whose failure leaves no room for an arena, and
// where the allocator makes no arenas. Another host thread may take the
// room between this answer and the allocation.
bool roomForHeapBlock(std::size_t bytes);
