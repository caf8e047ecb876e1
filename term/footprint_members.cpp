/*
 * Lists a ball's or disc's offsets by testing every candidate in footprintBounds with inFootprint.
 */
#include "footprint_members.h"

#include "footprint.h"

std::vector<BallOffset> ballMembers(int diameter) {
  std::vector<BallOffset> members;
  const OffsetRange r = footprintBounds(diameter);
  // Diameter 3 tries -1 to 1 on each axis and keeps squared lengths below 2.25, so 19 of 27
  // candidates remain.
  for (int dz = r.lo; dz < r.hi; ++dz)
    for (int dy = r.lo; dy < r.hi; ++dy)
      for (int dx = r.lo; dx < r.hi; ++dx)
        if (inFootprint(dx * dx + dy * dy + dz * dz, diameter)) members.push_back({dx, dy, dz});
  return members;
}

std::vector<DiscOffset> discMembers(int diameter) {
  std::vector<DiscOffset> members;
  const OffsetRange r = footprintBounds(diameter);
  for (int dy = r.lo; dy < r.hi; ++dy)
    for (int dx = r.lo; dx < r.hi; ++dx)
      if (inFootprint(dx * dx + dy * dy, diameter)) members.push_back({dx, dy});
  return members;
}
