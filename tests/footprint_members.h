#pragma once
// The members of a footprint, listed candidate by candidate in the order of
// visit (dz outermost, then dy, dx innermost, each ascending): the oracle the
// kernels' runs and schedules are checked against. The kernels themselves
// never list the members.
#include <vector>

#include "term/footprint.h"

struct BallOffset {
  int dx, dy, dz;
};
struct DiscOffset {
  int dx, dy;
};

inline std::vector<BallOffset> ballMembers(int diameter) {
  std::vector<BallOffset> members;
  const OffsetRange r = footprintBounds(diameter);
  for (int dz = r.lo; dz < r.hi; ++dz)
    for (int dy = r.lo; dy < r.hi; ++dy)
      for (int dx = r.lo; dx < r.hi; ++dx)
        if (inFootprint(dx * dx + dy * dy + dz * dz, diameter)) members.push_back({dx, dy, dz});
  return members;
}

inline std::vector<DiscOffset> discMembers(int diameter) {
  std::vector<DiscOffset> members;
  const OffsetRange r = footprintBounds(diameter);
  for (int dy = r.lo; dy < r.hi; ++dy)
    for (int dx = r.lo; dx < r.hi; ++dx)
      if (inFootprint(dx * dx + dy * dy, diameter)) members.push_back({dx, dy});
  return members;
}
