/*
 * Turns a footprint's membership test into runs of dx, then merges such runs into a schedule that
 * several output rows share. footprintRuns walks the layer and middle offsets and asks
 * footprintRun for each pair; ballRuns and discRuns only fix the shape. scheduleRows takes a list
 * of this kind and relies on its ascending outer offsets to find a layer's runs by index. The run
 * bounds come from the offset range alone.
 */
#include "member_runs.h"

#include <algorithm>

#include "footprint.h"

// `run` is written only on success, so the result has to be checked before it is used.
bool footprintRun(int diameter, int outer, int middle, MemberRun& run) {
  const OffsetRange r = footprintBounds(diameter);
  const int base = outer * outer + middle * middle;  // at most 2 * 23170^2
  if (r.empty() || !inFootprint(base, diameter)) return false;
  // The largest |dx| still inside, by bisection over 0 .. the range's reach.
  int in = 0, out = std::max(-r.lo, r.hi - 1) + 1;
  // `in` stays inside, since dx = 0 was accepted above, and `out` is either outside or one past
  // the reach. With a reach of 2, out starts at 3; mid is 1, then 2 if 1 was inside.
  while (out - in > 1) {
    const int mid = in + (out - in) / 2;
    (inFootprint(base + mid * mid, diameter) ? in : out) = mid;
  }
  // The bisection covers the longer side of the range, so each end is clamped to its own side.
  const int first = std::max(r.lo, -in), last = std::min(r.hi - 1, in);
  run = {outer, middle, first, last - first + 1};
  return true;
}

OffsetRange middleOffsetRange(Footprint footprint, int diameter) {
  switch (footprint) {
    case Footprint::Ball:
      return footprintBounds(diameter);
    case Footprint::Disc:
      break;
  }
  return OffsetRange{0, 1};
}

std::vector<MemberRun> footprintRuns(Footprint footprint, int diameter) {
  std::vector<MemberRun> runs;
  const OffsetRange outers = footprintBounds(diameter);
  const OffsetRange middles = middleOffsetRange(footprint, diameter);
  MemberRun run;
  // Outer ascends slowest and middle next; scheduleRows depends on this order.
  for (int outer = outers.lo; outer < outers.hi; ++outer)
    for (int middle = middles.lo; middle < middles.hi; ++middle)
      if (footprintRun(diameter, outer, middle, run)) runs.push_back(run);
  return runs;
}

std::vector<MemberRun> ballRuns(int diameter) { return footprintRuns(Footprint::Ball, diameter); }
std::vector<MemberRun> discRuns(int diameter) { return footprintRuns(Footprint::Disc, diameter); }

std::size_t discRunBound(int diameter) {
  const OffsetRange r = footprintBounds(diameter);
  return r.empty() ? 0 : static_cast<std::size_t>(r.hi - r.lo);
}

// There is at most one run per pair of offsets: a range of 5 offsets bounds the disc at 5 runs and
// the ball at 25.
std::size_t ballRunBound(int diameter) { return discRunBound(diameter) * discRunBound(diameter); }

std::size_t footprintRunBound(Footprint footprint, int diameter) {
  switch (footprint) {
    case Footprint::Ball:
      return ballRunBound(diameter);
    case Footprint::Disc:
      break;
  }
  return discRunBound(diameter);
}

int memberCount(const std::vector<MemberRun>& runs) {
  int count = 0;
  for (const MemberRun& r : runs) count += r.length;
  return count;
}

std::vector<ScheduledSegment> scheduleRows(const std::vector<MemberRun>& runs, int rowsInFlight) {
  std::vector<ScheduledSegment> schedule;
  if (runs.empty()) return schedule;
  // Runs come in the order of visit, so those of one layer offset lie together.
  const int outerFirst = runs.front().outer, outerLast = runs.back().outer;
  // One entry per layer offset, plus an end mark of runs.size(). Walking backwards leaves each
  // offset its lowest index; an offset without runs then takes the next one's start, which makes
  // its range empty.
  std::vector<std::size_t> firstOfOuter(outerLast - outerFirst + 2, runs.size());
  for (std::size_t i = runs.size(); i-- > 0;) firstOfOuter[runs[i].outer - outerFirst] = i;
  for (std::size_t o = firstOfOuter.size() - 1; o-- > 0;)
    firstOfOuter[o] = std::min(firstOfOuter[o], firstOfOuter[o + 1]);

  struct Piece {
    int middle, dxFirst, dxEnd, row;
  };
  std::vector<Piece> pieces;
  std::vector<int> cuts;
  // With offsets -1 .. 1 and two rows, the steps are -1 .. 2: row 0 alone at -1, both at 0 and 1,
  // row 1 alone at 2.
  for (int step = outerFirst; step <= outerLast + rowsInFlight - 1; ++step) {
    // Row k visits layer offset step - k here, each middle offset once.
    pieces.clear();
    for (int k = 0; k < rowsInFlight; ++k) {
      const int outer = step - k;
      if (outer < outerFirst || outer > outerLast) continue;
      for (std::size_t i = firstOfOuter[outer - outerFirst];
           i < firstOfOuter[outer - outerFirst + 1]; ++i)
        pieces.push_back({runs[i].middle, runs[i].dxFirst, runs[i].dxFirst + runs[i].length, k});
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.middle < b.middle; });
    // Within a step every row goes through its middle offsets first, dx
    // second, both ascending, which is exactly its own order of visit; the
    // merge only shares the reads. Each middle offset is cut where one of
    // its rows' runs starts or ends.
    for (std::size_t first = 0, end; first < pieces.size(); first = end) {
      for (end = first; end < pieces.size() && pieces[end].middle == pieces[first].middle;) ++end;
      cuts.clear();
      for (std::size_t i = first; i < end; ++i) {
        cuts.push_back(pieces[i].dxFirst);
        cuts.push_back(pieces[i].dxEnd);
      }
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
      for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        // If row 0 covers dx -1 .. 1 and row 1 covers -2 .. 2, the cuts are -2, -1, 2, 3 and the
        // masks 2, 3, 2. The shift requires rowsInFlight to be no more than the bits of an
        // unsigned.
        unsigned rows = 0;
        for (std::size_t i = first; i < end; ++i)
          if (pieces[i].dxFirst <= cuts[c] && cuts[c] < pieces[i].dxEnd) rows |= 1u << pieces[i].row;
        if (rows == 0) continue;
        const int length = cuts[c + 1] - cuts[c];
        if (!schedule.empty()) {
          ScheduledSegment& last = schedule.back();
          if (last.step == step && last.middle == pieces[first].middle && last.rows == rows &&
              last.dxFirst + last.length == cuts[c]) {
            last.length += length;
            continue;
          }
        }
        schedule.push_back({step, pieces[first].middle, cuts[c], length, rows});
      }
    }
  }
  return schedule;
}
