#pragma once
// A footprint as runs of members along x, and the schedule that lets several
// output rows share every row they read. Both keep each pixel's order of
// visit: the runs are listed in it, and the schedule only interleaves rows.
#include <cstddef>
#include <vector>

#include "footprint.h"

// Consecutive members that differ only in dx. The kernels see every footprint
// as layers (dz in the volume, dy in the plane) of rows (dy in the volume, a
// single row in the plane); `outer` and `middle` are those two offsets.
struct MemberRun {
  int outer, middle;
  int dxFirst, length;
};

enum class Footprint { Ball, Disc };

// The members with squared length outer^2 + middle^2 + dx^2: one run, since
// membership only shrinks as |dx| grows. False where there is none.
bool footprintRun(int diameter, int outer, int middle, MemberRun& run);

// The members of the ball (dz, dy, dx) and of the disc (dy, 0, dx), in the
// order of visit: one run per (outer, middle), found without listing the
// members, so the lists stay within O(diameter^2) entries.
std::vector<MemberRun> ballRuns(int diameter);
std::vector<MemberRun> discRuns(int diameter);

// At most this many runs for any diameter, without building them.
std::size_t ballRunBound(int diameter);
std::size_t discRunBound(int diameter);

std::vector<MemberRun> footprintRuns(Footprint footprint, int diameter);

// The middle offsets a footprint's runs take: dy in the ball, 0 in the disc.
OffsetRange middleOffsetRange(Footprint footprint, int diameter);
std::size_t footprintRunBound(Footprint footprint, int diameter);

int memberCount(const std::vector<MemberRun>& runs);

// Output rows o0 .. o0+K-1 of one middle position run together; row k lags
// k layers behind row 0, so at step s every row reads layer o0 + s, at the
// same middle offset and the same dx. A segment is a stretch of dx of one
// step and middle offset, with the set of rows that add it (bit k: row k).
struct ScheduledSegment {
  int step, middle;
  int dxFirst, length;
  unsigned rows;
};

std::vector<ScheduledSegment> scheduleRows(const std::vector<MemberRun>& runs, int rowsInFlight);
