#include "member_runs.h"

#include <algorithm>
#include <map>

#include "footprint_members.h"

namespace {

void appendMember(std::vector<MemberRun>& runs, int outer, int middle, int dx) {
  if (!runs.empty()) {
    MemberRun& last = runs.back();
    if (last.outer == outer && last.middle == middle && last.dxFirst + last.length == dx) {
      ++last.length;
      return;
    }
  }
  runs.push_back({outer, middle, dx, 1});
}

}  // namespace

std::vector<MemberRun> ballRuns(int diameter) {
  std::vector<MemberRun> runs;
  for (const BallOffset& m : ballMembers(diameter)) appendMember(runs, m.dz, m.dy, m.dx);
  return runs;
}

std::vector<MemberRun> discRuns(int diameter) {
  std::vector<MemberRun> runs;
  for (const DiscOffset& m : discMembers(diameter)) appendMember(runs, m.dy, 0, m.dx);
  return runs;
}

int memberCount(const std::vector<MemberRun>& runs) {
  int count = 0;
  for (const MemberRun& r : runs) count += r.length;
  return count;
}

std::vector<ScheduledSegment> scheduleRows(const std::vector<MemberRun>& runs, int rowsInFlight) {
  std::vector<ScheduledSegment> schedule;
  if (runs.empty()) return schedule;
  int outerFirst = runs.front().outer, outerLast = runs.front().outer;
  for (const MemberRun& r : runs) {
    outerFirst = std::min(outerFirst, r.outer);
    outerLast = std::max(outerLast, r.outer);
  }
  for (int step = outerFirst; step <= outerLast + rowsInFlight - 1; ++step) {
    // Row k visits layer offset step - k here. Within a step every row goes
    // through its layer middle offset first, dx second, both ascending, which
    // is exactly its own order of visit; the merge only shares the reads.
    std::map<int, std::map<int, unsigned>> rowsAt;  // middle -> dx -> rows
    for (int k = 0; k < rowsInFlight; ++k)
      for (const MemberRun& r : runs)
        if (r.outer == step - k)
          for (int dx = r.dxFirst; dx < r.dxFirst + r.length; ++dx)
            rowsAt[r.middle][dx] |= 1u << k;
    for (const auto& [middle, byDx] : rowsAt) {
      for (const auto& [dx, rows] : byDx) {
        if (!schedule.empty()) {
          ScheduledSegment& last = schedule.back();
          if (last.step == step && last.middle == middle && last.rows == rows &&
              last.dxFirst + last.length == dx) {
            ++last.length;
            continue;
          }
        }
        schedule.push_back({step, middle, dx, 1, rows});
      }
    }
  }
  return schedule;
}
