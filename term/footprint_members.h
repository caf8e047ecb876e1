#pragma once
// The members of a footprint, enumerated once per call in the order of visit
// (dz outermost, then dy, dx innermost, each ascending). That order is part of
// the result: the kernels add the members' terms in exactly this sequence.
#include <vector>

struct BallOffset {
  int dx, dy, dz;
};
struct DiscOffset {
  int dx, dy;
};

std::vector<BallOffset> ballMembers(int diameter);
std::vector<DiscOffset> discMembers(int diameter);
