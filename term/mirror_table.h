#pragma once
#include <vector>

#include "footprint.h"

// mirrorIndex for every position an axis is read at, -reach .. n-1+reach,
// looked up once per call instead of folded at every tap.
class MirrorTable {
 public:
  MirrorTable(int extent, int reach) : reach_(reach), index_(extent + 2 * reach) {
    for (int p = -reach; p < extent + reach; ++p) index_[p + reach] = mirrorIndex(p, extent);
  }
  int operator()(int position) const { return index_[position + reach_]; }

 private:
  int reach_;
  std::vector<int> index_;
};
