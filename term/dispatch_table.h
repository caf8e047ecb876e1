#pragma once
// What every table of instruction sets shares: its rows, best first and the
// baseline last, each with an availability check built for the baseline
// (cpu_checks.h), and the choice of the first row this CPU and OS run. The
// row kernels' table (row_kernel_dispatch) and the host's transposes' table
// (transpose_dispatch) each hold one.
#include <cstddef>

template <class Row>
struct DispatchTable {
  const Row* first;
  std::size_t count;
  const Row* begin() const { return first; }
  const Row* end() const { return first + count; }
  const Row& baseline() const { return first[count - 1]; }
  // The baseline runs everywhere, so the search always ends on a row.
  const Row& best() const {
    for (const Row& row : *this)
      if (row.available()) return row;
    return baseline();
  }
};
