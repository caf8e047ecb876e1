#pragma once
// The schedules of the small footprints that the row kernels run as
// straight-line blocks (row_accumulation_impl.h), built at compile time by
// the one footprint rule (footprint.h). Only constant data comes out of
// here: it is included by files built for other instruction sets, and
// everything is of internal linkage.
#include "footprint.h"

namespace {

// The small footprints, whose segments are few and short: there the switch
// between segments costs more than their adds. Their schedules are built
// here at compile time, by the same rule as scheduleRows (per step, middle
// offset and dx, the rows whose footprint holds that member, in stretches of
// one set of rows), so that a block runs as straight-line code.

// The next member along dx of a compile-time schedule, read by the row set
// `rows` (none: no member there): one more addend of the last segment while
// the set stays the same, else a new segment, whose place place(i) records.
template <class Schedule, class Place>
constexpr void addMember(Schedule& schedule, unsigned rows, unsigned& previous, Place place) {
  if (rows != 0 && rows == previous) {
    ++schedule.length[schedule.count - 1];
  } else if (rows != 0) {
    schedule.length[schedule.count] = 1;
    schedule.rows[schedule.count] = rows;
    place(schedule.count);
    ++schedule.count;
  }
  previous = rows;
}

constexpr int kMaxUnrolledSegments = 96;  // disc of diameter 9, twelve rows: 88

struct UnrolledSchedule {
  int count = 0;
  int length[kMaxUnrolledSegments] = {};
  unsigned rows[kMaxUnrolledSegments] = {};
  // Where each segment reads: its step, middle offset and first dx.
  int step[kMaxUnrolledSegments] = {};
  int middle[kMaxUnrolledSegments] = {};
  int dxFirst[kMaxUnrolledSegments] = {};
};

// Ball: layers dz, rows dy; disc: layers dy, one row.
constexpr UnrolledSchedule unrolledSchedule(int diameter, bool ball, int rowsInFlight) {
  UnrolledSchedule schedule;
  const OffsetRange bounds = footprintBounds(diameter);
  const int lo = bounds.lo, hi = bounds.hi;
  for (int step = lo; step < hi + rowsInFlight - 1; ++step)
    for (int middle = ball ? lo : 0; middle < (ball ? hi : 1); ++middle) {
      unsigned previous = 0;
      for (int dx = lo; dx < hi; ++dx) {
        unsigned rows = 0;
        for (int k = 0; k < rowsInFlight; ++k) {
          const int outer = step - k;
          if (outer >= lo && outer < hi &&
              inFootprint(outer * outer + middle * middle + dx * dx, diameter))
            rows |= 1u << k;
        }
        addMember(schedule, rows, previous, [&](int i) {
          schedule.step[i] = step;
          schedule.middle[i] = middle;
          schedule.dxFirst[i] = dx;
        });
      }
    }
  return schedule;
}

template <int Diameter, bool Ball, int K>
struct Unrolled {
  static constexpr UnrolledSchedule schedule = unrolledSchedule(Diameter, Ball, K);
};

// Two middle rows m and m + 1 of the ball of 3 at once: at every step they
// read the padded rows m - 1 .. m + 2, two of them shared, so each row
// loaded serves both and the block holds twice the sums. Bit k of a
// segment's rows is row k of middle row m, bit K + k row k of m + 1; within
// a step the rows are read in ascending order and dx ascending within a
// row, which is each pixel's own order of visit (middle = row - j).
constexpr int kPairedBallDiameter = 3;
constexpr int kPairedSpan = 4;  // padded rows m - 1 .. m + 2
constexpr int kMaxPairedSegments = 128;

struct PairedSchedule {
  int count = 0;
  int source[kMaxPairedSegments] = {};  // step index * kPairedSpan + row index
  int dxFirst[kMaxPairedSegments] = {};
  int length[kMaxPairedSegments] = {};
  unsigned rows[kMaxPairedSegments] = {};
};

constexpr PairedSchedule pairedBallSchedule(int rowsInFlight) {
  PairedSchedule schedule;
  constexpr int d = kPairedBallDiameter;
  constexpr int lo = footprintBounds(d).lo, hi = footprintBounds(d).hi;
  for (int step = lo; step < hi + rowsInFlight - 1; ++step)
    for (int row = lo; row < hi + 1; ++row) {
      unsigned previous = 0;
      for (int dx = lo; dx < hi; ++dx) {
        unsigned rows = 0;
        for (int j = 0; j < 2; ++j)
          for (int k = 0; k < rowsInFlight; ++k) {
            const int outer = step - k, middle = row - j;
            if (outer >= lo && outer < hi && middle >= lo && middle < hi &&
                inFootprint(outer * outer + middle * middle + dx * dx, d))
              rows |= 1u << (j * rowsInFlight + k);
          }
        addMember(schedule, rows, previous, [&](int i) {
          schedule.source[i] = (step - lo) * kPairedSpan + (row - lo);
          schedule.dxFirst[i] = dx;
        });
      }
    }
  return schedule;
}

template <int K>
struct PairedBall {
  static constexpr PairedSchedule schedule = pairedBallSchedule(K);
  static constexpr int kSteps = kPairedBallDiameter + K - 1;
};

// Whether the single row's schedule names every padded row the pair reads
// but the last, which is one row further on than the one before it.
template <int K>
constexpr bool singleScheduleCoversPair() {
  using U = Unrolled<kPairedBallDiameter, true, K>;
  bool seen[PairedBall<K>::kSteps * kPairedSpan] = {};
  for (int i = 0; i < U::schedule.count; ++i)
    seen[(U::schedule.step[i] + 1) * kPairedSpan + U::schedule.middle[i] + 1] = true;
  for (int s = 0; s < PairedBall<K>::kSteps; ++s)
    for (int r = 0; r + 1 < kPairedSpan; ++r)
      if (!seen[s * kPairedSpan + r]) return false;
  return true;
}

}  // namespace
