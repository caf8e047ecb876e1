#pragma once
// The layers one pass reads, held as padded rows in a ring as tall as the
// footprint plus the rows in flight. Each row holds its terms 1 - v with the
// mirror along x already applied (extent 4, reach 2, block of 8):
//
//      c b | a b c d | c b | 0 0 0 0
//      -2-1  0 1 2 3   4 5   (zeros up to a whole block)
//
// so the kernels read x + dx for every member without a test. A ring slot is
// reloaded only when the pass moves on to a layer it does not hold.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "mirror_table.h"

// A ring's rows. glibc maps a large block on its own and unmaps it when it
// is freed, but a freed block raises the size from which it does so (up to
// 32 MiB): the rings of the following calls come from the heap, whose top a
// later block holds, so one call's rings (16 MiB a thread at 1024 x 1024,
// D = 3) would stay in the process's address space. So the rings of a call
// on several threads, from a megabyte in all, are mapped here and unmapped
// with the call (RingMapping). A call on one thread keeps its one ring on the
// heap, where the next call finds it without faulting it again.
constexpr std::size_t kMappedRingBytes = std::size_t{1} << 20;

enum class RingRowsSource { Heap, OwnMappingFromAMegabyte };

// The rings of a call on several threads, from a megabyte in all, share one
// mapping of advised huge pages, one after another: the threads fault them
// in a few huge pages instead of one fault per 4 KiB (faults that contend
// between the threads of one process), and the calling thread unmaps all of
// them at once at the call's end (per ring and in 4 KiB pages, that was a
// serial 2 to 5 ms at 192^3 and 256^3 on 15 threads, up to a fifth of the
// call).
constexpr std::size_t kRingPageBytes = std::size_t{2} << 20;

class RingMapping {
 public:
  // Room for `rings` rings of `bytes` each, where the source asks for a
  // mapping and they take a megabyte or more; otherwise none, and each ring
  // takes its rows from the heap. std::bad_alloc when it cannot be mapped.
  RingMapping(std::size_t bytes, std::size_t rings, RingRowsSource source);
  ~RingMapping();
  RingMapping(const RingMapping&) = delete;
  RingMapping& operator=(const RingMapping&) = delete;

  // Where ring i's rows go, or null for the heap.
  void* ring(std::size_t i) const { return first_ ? first_ + i * stride_ : nullptr; }

 private:
  // Unused where rings are never mapped (all but Linux).
  [[maybe_unused]] void* mapped_ = nullptr;
  [[maybe_unused]] std::size_t mappedBytes_ = 0;
  char* first_ = nullptr;  // on a huge-page boundary
  std::size_t stride_ = 0;
};

template <class T>
struct RingRowsRelease {
  bool owned;  // from new[]; otherwise a RingMapping's
  void operator()(T* rows) const {
    if (owned) delete[] rows;
  }
};

// Rows of `count` entries in `storage`, or from the heap without one.
template <class T>
std::unique_ptr<T[], RingRowsRelease<T>> allocateRingRows(std::size_t count, void* storage) {
  if (storage) return {static_cast<T*>(storage), RingRowsRelease<T>{false}};
  return {new T[count], RingRowsRelease<T>{true}};
}

// Each slot holds a window of windowRows consecutive rows of its layer,
// from a first row its holder names: a thread that works on a band of rows
// (row_bands.h) needs only the band and the footprint's reach around it,
// not the whole layer, so its ring is that much smaller, faster to fault
// and to give back.
template <class T>
class LayerRing {
 public:
  // The entries a ring of these extents holds.
  static std::size_t entries(int slots, int windowRows, std::size_t rowLength) {
    return static_cast<std::size_t>(slots) * windowRows * rowLength;
  }

  // Its rows in `storage` (RingMapping::ring), or from the heap when null.
  LayerRing(int slots, int windowRows, std::size_t rowLength, void* storage)
      : slots_(slots),
        windowRows_(windowRows),
        rowLength_(rowLength),
        // Every row is written in full before it is read.
        data_(allocateRingRows<T>(entries(slots, windowRows, rowLength), storage)),
        held_(slots, Key{-1, INT_MIN, 0, 0, 0}) {}

  // Makes the slot of `position` hold rows rowFirst .. rowEnd - 1 of that
  // layer of `channel`, in the window of rows windowFirst .. windowFirst +
  // windowRows - 1, which holds them; load(row, m) fills the padded row of
  // middle position m.
  template <class Load>
  void hold(int channel, int position, int windowFirst, int rowFirst, int rowEnd, Load load) {
    const int slot = slotOf(position);
    Key& held = held_[slot];
    if (held.channel == channel && held.position == position &&
        held.windowFirst == windowFirst && rowFirst <= held.rowEnd && held.rowFirst <= rowEnd) {
      // The same layer, rows that meet those held: a thread working down
      // its share of rows loads each row once.
      for (int m = rowFirst; m < held.rowFirst; ++m) load(rowAt(slot, m), m);
      for (int m = held.rowEnd; m < rowEnd; ++m) load(rowAt(slot, m), m);
      held.rowFirst = std::min(held.rowFirst, rowFirst);
      held.rowEnd = std::max(held.rowEnd, rowEnd);
      return;
    }
    held = Key{channel, position, windowFirst, rowFirst, rowEnd};
    for (int m = rowFirst; m < rowEnd; ++m) load(rowAt(slot, m), m);
  }

  // Where the slot of `position` holds middle row `middle`, a row of its window.
  const T* row(int position, int middle) const { return rowAt(slotOf(position), middle); }
  // The rows of a window follow one another, rowLength() apart.
  std::size_t rowLength() const { return rowLength_; }

 private:
  struct Key {
    int channel, position, windowFirst, rowFirst, rowEnd;
  };
  int slotOf(int position) const {
    const int s = position % slots_;
    return s < 0 ? s + slots_ : s;
  }
  std::size_t offsetOf(int slot, int middle) const {
    return (static_cast<std::size_t>(slot) * windowRows_ +
            static_cast<std::size_t>(middle - held_[slot].windowFirst)) *
           rowLength_;
  }
  T* rowAt(int slot, int middle) { return data_.get() + offsetOf(slot, middle); }
  const T* rowAt(int slot, int middle) const { return data_.get() + offsetOf(slot, middle); }

  int slots_, windowRows_;
  std::size_t rowLength_;
  std::unique_ptr<T[], RingRowsRelease<T>> data_;
  std::vector<Key> held_;
};

// terms[i] = 1 - values[i]: the row kernels' own (RowKernels::addendsOf).
using AddendsOf = void (*)(const float* values, std::size_t count, float* terms);

// The padded terms of one input row of `width` pixels.
void padAddendRow(const float* source, int width, int reach, const MirrorTable& mirrorX,
                float* row, std::size_t rowLength, AddendsOf addendsOf);

// Running sums of the same padded terms, which must all be integers of at
// most 2^24 in magnitude: sums[j] = term[0] + ... + term[j - 1], wrapping.
// rowLength + 1 entries.
void prefixAddendRow(const float* source, int width, int reach, const MirrorTable& mirrorX,
                   std::uint32_t* sums, std::size_t rowLength);
