#include "layer_term.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cancellation.h"
#include "footprint.h"
#include "layer_ring.h"
#include "mirror_table.h"
#include "parallel_units.h"
#include "row_accumulation.h"
#include "row_bands.h"

namespace {

int reachOf(const std::vector<MemberRun>& runs) {
  int reach = 0;
  for (const MemberRun& r : runs)
    reach = std::max({reach, std::abs(r.outer), std::abs(r.middle), std::abs(r.dxFirst),
                      std::abs(r.dxFirst + r.length - 1)});
  return reach;
}

// What every group of rowsInFlight output layers of one channel shares.
struct Pass {
  const float* input;
  float* output;
  int rowsInFlight;  // output layers per group
  LayerGeometry geometry;
  RowKernels kernels;  // of the instruction set chosen for the call
  bool integer;
  int reach;
  std::size_t pixels;         // an output row as the kernels see it: whole quanta
  std::size_t pixelsInPlace;  // pixels the kernels write straight into the result
  std::size_t rowLength;      // padded row: pixels + 2 * reach
  const std::vector<MemberRun>* runs;
  std::vector<ScheduledSegment> schedule;
  MirrorTable mirrorX, mirrorRows;
  int groupsPerChannel;
  CancellationPoll* cancel;
  std::size_t piecePixels;      // pixels of one row call between two polls
  std::size_t segmentsPerPoll;  // of the schedule, for one piece between two polls
  RowBands bands;               // how the units are numbered
  bool pairedRows;              // whether the set adds two middle rows at once here
};

// Layers one group reads: reach on either side of its rows in flight.
int windowLayers(const Pass& pass) { return 2 * pass.reach + pass.rowsInFlight; }

// The ring is keyed by the mirrored layer, so it never needs more slots than
// the image has layers. Within one window the mirrored layers span at most
// windowLayers consecutive indices, so no two of them share a slot.
int ringSlots(const Pass& pass) { return std::min(windowLayers(pass), pass.geometry.layers); }

// The layers group (c, o0) reads, o0 - reach .. o0 + rowsInFlight - 1 + reach;
// layers[i] is where the ring holds layer o0 - reach + i.
// Only the rows that middle rows mFirst .. mEnd - 1 read are loaded.
template <class T, class Load>
void holdLayers(const Pass& pass, LayerRing<T>& ring, int c, int o0, int mFirst, int mEnd,
                Load load, std::vector<const T*>& layers) {
  const LayerGeometry& g = pass.geometry;
  int rowFirst = g.rowsPerLayer, rowEnd = 0;
  for (int m = mFirst - pass.reach; m < mEnd + pass.reach; ++m) {
    rowFirst = std::min(rowFirst, pass.mirrorRows(m));
    rowEnd = std::max(rowEnd, pass.mirrorRows(m) + 1);
  }
  const float* channel = pass.input + g.inputChannelStride * c;
  for (int p = o0 - pass.reach; p < o0 + pass.rowsInFlight + pass.reach; ++p) {
    const int q = mirrorIndex(p, g.layers);
    const float* layer = channel + g.inputLayerStride * q;
    ring.hold(c, q, rowFirst, rowEnd, [&](T* row, int m) {
      load(layer + static_cast<std::size_t>(g.width) * m, row);
    });
    layers[p - (o0 - pass.reach)] = ring.row(q, 0);
  }
}

// Where row m + dm of a layer starts, for dm = -reach .. reach.
void middleRowStarts(const Pass& pass, int m, std::size_t rowLength,
                   std::vector<std::size_t>& offsets) {
  for (int dm = -pass.reach; dm <= pass.reach; ++dm)
    offsets[dm + pass.reach] = rowLength * pass.mirrorRows(m + dm);
}

// Pixels whose sums over the rows in flight take about `budget` terms:
// whole quanta, at least one.
std::size_t pixelsPerPoll(double termsPerPixel, double budget) {
  const double quanta = budget / std::max(1.0, termsPerPixel) / kPixelQuantum;
  return static_cast<std::size_t>(std::max(1.0, std::min(quanta, 1e12))) * kPixelQuantum;
}

// Where even one quantum of a large ball runs past a poll, the ordered sum
// takes the schedule in chunks of this many segments.
std::size_t segmentsPerPoll(std::size_t segments, double termsPerPiece, double budget) {
  if (segments == 0 || termsPerPiece <= budget) return std::max<std::size_t>(segments, 1);
  const double chunk = segments * budget / termsPerPiece;
  return static_cast<std::size_t>(std::max(1.0, chunk));
}

// kernel(x, n) over pixels x0 .. x0 + pixels - 1 in pieces, polling before each.
template <class Kernel>
void inPolledPieces(const Pass& pass, bool callingThread, std::size_t x0, std::size_t pixels,
                    Kernel kernel) {
  for (std::size_t x = x0; x < x0 + pixels; x += pass.piecePixels) {
    pass.cancel->poll(callingThread);
    kernel(x, std::min(pass.piecePixels, x0 + pixels - x));
  }
}

// Whether every row that middle row m reads is its own, unmirrored.
bool isInterior(const Pass& pass, int m) {
  return m >= pass.reach && m + pass.reach < pass.geometry.rowsPerLayer;
}

float* outputRow(const Pass& pass, int c, int o, int m) {
  const LayerGeometry& g = pass.geometry;
  return pass.output + g.outputChannelStride * c + g.outputLayerStride * o +
         static_cast<std::size_t>(g.width) * m;
}

// Work is handed out in units of one middle row of one group, numbered as
// row_bands.h says.
struct UnitRange {
  std::size_t group;
  int mFirst, mEnd;
};

template <class Each>
void forEachGroup(const Pass& pass, std::size_t first, std::size_t end, Each each) {
  forEachBandOfGroup(pass.bands, first, end, [&](std::size_t group, int mFirst, int mEnd) {
    each(UnitRange{group, mFirst, mEnd});
  });
}

// What one thread works in: its ring and the scratch of one row group.
struct OrderedWorkspace {
  OrderedWorkspace(const Pass& pass, RingRowsSource source)
      : ring(ringSlots(pass), pass.geometry.rowsPerLayer, pass.rowLength, source),
        segments(pass.schedule.size()),
        rows(pass.pixels * pass.rowsInFlight),
        layers(windowLayers(pass)),
        offsets(2 * pass.reach + 1) {
    // Filled by the thread, which must not allocate.
    if (pass.segmentsPerPoll < pass.schedule.size())
      chunk.reserve(pass.rowsInFlight + pass.segmentsPerPoll);
  }
  LayerRing<float> ring;
  std::vector<RowSegment> segments;
  std::vector<RowSegment> chunk;  // the sums so far and one chunk of segments
  std::vector<float> rows;
  std::vector<const float*> layers;
  std::vector<std::size_t> offsets;
};

struct IntegerWorkspace {
  IntegerWorkspace(const Pass& pass, RingRowsSource source)
      : ring(ringSlots(pass), pass.geometry.rowsPerLayer, pass.rowLength + 1, source),
        prefixRuns(pass.runs->size() * pass.rowsInFlight),
        rows(pass.pixels * pass.rowsInFlight),
        layers(windowLayers(pass)),
        offsets(2 * pass.reach + 1) {}
  LayerRing<std::uint32_t> ring;
  std::vector<PrefixRun> prefixRuns;
  std::vector<float> rows;
  std::vector<const std::uint32_t*> layers;
  std::vector<std::size_t> offsets;
};

// The ordered sums of pixels x .. x + n - 1 of the rows in flight into
// `target`, every source read `shift` further on. Taken in chunks, each chunk
// after the first starts from the sums so far, read back as a first segment
// of one term per row: every pixel still adds its terms in order from zero
// (0 + s is s, never -0), so the bits are those of one pass. The later
// chunks' sources start at pixel x.
void addSegmentsPolled(const Pass& pass, OrderedWorkspace& w, bool callingThread,
                       std::size_t shift, std::size_t x, std::size_t n, float* target,
                       std::size_t rowStride) {
  const std::vector<RowSegment>& all = w.segments;
  const std::size_t step = pass.segmentsPerPoll;
  pass.kernels.addSegments(all.data(), std::min(step, all.size()), shift + x, n, target,
                           rowStride);
  for (std::size_t first = step; first < all.size(); first += step) {
    pass.cancel->poll(callingThread);
    w.chunk.clear();
    for (int k = 0; k < pass.rowsInFlight; ++k)
      w.chunk.push_back({target + rowStride * k, 1, 1u << k});
    for (std::size_t i = first; i < std::min(first + step, all.size()); ++i)
      w.chunk.push_back({all[i].source + shift + x, all[i].length, all[i].rows});
    pass.kernels.addSegments(w.chunk.data(), w.chunk.size(), 0, n, target, rowStride);
  }
}

// Whether the set has a block for two middle rows of this schedule: asked
// once per call, with no pixels.
bool pairedRowsRun(const Pass& pass) {
  if (pass.segmentsPerPoll < pass.schedule.size()) return false;
  std::vector<RowSegment> probe;
  for (const ScheduledSegment& s : pass.schedule) probe.push_back({nullptr, s.length, s.rows});
  return pass.kernels.addSegmentPairs(probe.data(), probe.size(), 0, 0, 0, nullptr, 0, 0);
}

// Middle rows m and m + 1 together, both interior, over the pixels that go
// straight into the result: twice the terms of one row per piece, so
// half the piece between two polls.
void addPairInPlace(const Pass& pass, OrderedWorkspace& w, bool callingThread, std::size_t shift,
                    std::size_t pixels, std::size_t rowLength, float* out) {
  const std::size_t piece =
      std::max<std::size_t>(pass.piecePixels / 2 / kPixelQuantum, 1) * kPixelQuantum;
  for (std::size_t x = 0; x < pixels; x += piece) {
    pass.cancel->poll(callingThread);
    pass.kernels.addSegmentPairs(w.segments.data(), w.segments.size(), shift + x,
                                 std::min(piece, pixels - x), rowLength, out + x,
                                 pass.geometry.outputLayerStride,
                                 static_cast<std::size_t>(pass.geometry.width));
  }
}

void orderedUnits(const Pass& pass, OrderedWorkspace& w, bool callingThread, std::size_t first,
                  std::size_t end) {
  const LayerGeometry& g = pass.geometry;
  LayerRing<float>& ring = w.ring;
  std::vector<RowSegment>& segments = w.segments;
  std::vector<float>& rows = w.rows;
  std::vector<const float*>& layers = w.layers;
  std::vector<std::size_t>& offsets = w.offsets;
  forEachGroup(pass, first, end, [&](const UnitRange& unit) {
    const int c = static_cast<int>(unit.group / pass.groupsPerChannel);
    const int o0 = static_cast<int>(unit.group % pass.groupsPerChannel) * pass.rowsInFlight;
    holdLayers(
        pass, ring, c, o0, unit.mFirst, unit.mEnd,
        [&](const float* source, float* row) {
          pass.cancel->poll(callingThread);  // a group's first load may be many layers
          padTermRow(source, g.width, pass.reach, pass.mirrorX, row, pass.rowLength,
                     pass.kernels.termsOf);
        },
        layers);
    const bool everyRow = o0 + pass.rowsInFlight <= g.layers;
    // Rows whose footprint meets no border of the layer read the same
    // segments, each one row further on: those are set up once, for the
    // first of them, and the others reach them through the kernels' offset.
    int setUpFor = -1;
    for (int m = unit.mFirst; m < unit.mEnd; ++m) {
      if (!isInterior(pass, m) || setUpFor < 0 || !isInterior(pass, setUpFor)) {
        middleRowStarts(pass, m, ring.rowLength(), offsets);
        for (std::size_t i = 0; i < segments.size(); ++i) {
          const ScheduledSegment& s = pass.schedule[i];
          segments[i] = {layers[s.step + pass.reach] + offsets[s.middle + pass.reach] +
                             pass.reach + s.dxFirst,
                         s.length, s.rows};
        }
        setUpFor = m;
      }
      const std::size_t shift = ring.rowLength() * static_cast<std::size_t>(m - setUpFor);
      // Whole quanta go straight into the result; the rest through `rows`.
      const std::size_t x0 = everyRow ? pass.pixelsInPlace : 0;
      const auto restOfRow = [&](int row, std::size_t rowShift) {
        if (x0 == pass.pixels) return;
        const std::size_t rest = pass.pixels - x0;
        inPolledPieces(pass, callingThread, x0, rest, [&](std::size_t x, std::size_t n) {
          addSegmentsPolled(pass, w, callingThread, rowShift, x, n, rows.data() + (x - x0), rest);
        });
        for (int k = 0; k < pass.rowsInFlight && o0 + k < g.layers; ++k)
          std::memcpy(outputRow(pass, c, o0 + k, row) + x0, rows.data() + rest * k,
                      sizeof(float) * (g.width - x0));
      };
      float* const out = outputRow(pass, c, o0, m);
      if (pass.pairedRows && x0 > 0 && m + 1 < unit.mEnd && isInterior(pass, m) &&
          isInterior(pass, m + 1)) {
        addPairInPlace(pass, w, callingThread, shift, x0, ring.rowLength(), out);
        restOfRow(m, shift);
        restOfRow(m + 1, shift + ring.rowLength());
        ++m;
        continue;
      }
      inPolledPieces(pass, callingThread, 0, x0, [&](std::size_t x, std::size_t n) {
        addSegmentsPolled(pass, w, callingThread, shift, x, n, out + x, g.outputLayerStride);
      });
      restOfRow(m, shift);
    }
  });
}

void integerUnits(const Pass& pass, IntegerWorkspace& w, bool callingThread, std::size_t first,
                  std::size_t end) {
  const LayerGeometry& g = pass.geometry;
  const std::vector<MemberRun>& runs = *pass.runs;
  const std::size_t count = runs.size();
  forEachGroup(pass, first, end, [&](const UnitRange& unit) {
    const int c = static_cast<int>(unit.group / pass.groupsPerChannel);
    const int o0 = static_cast<int>(unit.group % pass.groupsPerChannel) * pass.rowsInFlight;
    holdLayers(
        pass, w.ring, c, o0, unit.mFirst, unit.mEnd,
        [&](const float* source, std::uint32_t* sums) {
          pass.cancel->poll(callingThread);
          prefixTermRow(source, g.width, pass.reach, pass.mirrorX, sums, pass.rowLength);
        },
        w.layers);
    const bool everyRow = o0 + pass.rowsInFlight <= g.layers;
    for (int m = unit.mFirst; m < unit.mEnd; ++m) {
      middleRowStarts(pass, m, w.ring.rowLength(), w.offsets);
      // Rows past the last layer read mirrored layers of the ring and are dropped.
      for (int k = 0; k < pass.rowsInFlight; ++k)
        for (std::size_t i = 0; i < count; ++i) {
          const MemberRun& r = runs[i];
          const std::uint32_t* sums = w.layers[k + r.outer + pass.reach] +
                                      w.offsets[r.middle + pass.reach] + pass.reach + r.dxFirst;
          w.prefixRuns[k * count + i] = {sums + r.length, sums};
        }
      const std::size_t x0 = everyRow ? pass.pixelsInPlace : 0;
      float* const out = outputRow(pass, c, o0, m);
      inPolledPieces(pass, callingThread, 0, x0, [&](std::size_t x, std::size_t n) {
        pass.kernels.addPrefixRuns(w.prefixRuns.data(), count, x, n, out + x,
                                   g.outputLayerStride);
      });
      if (x0 == pass.pixels) continue;
      const std::size_t rest = pass.pixels - x0;
      inPolledPieces(pass, callingThread, x0, rest, [&](std::size_t x, std::size_t n) {
        pass.kernels.addPrefixRuns(w.prefixRuns.data(), count, x, n, w.rows.data() + (x - x0),
                                   rest);
      });
      for (int k = 0; k < pass.rowsInFlight && o0 + k < g.layers; ++k)
        std::memcpy(outputRow(pass, c, o0 + k, m) + x0, w.rows.data() + rest * k,
                    sizeof(float) * (g.width - x0));
    }
  });
}

}  // namespace

void layerTerm(const float* input, float* output, const LayerGeometry& geometry,
               const std::vector<MemberRun>& runs, const CallPlan& plan, KernelPath path,
               CancellationPoll& cancel) {
  const int members = memberCount(runs);
  const int reach = reachOf(runs);
  const RowKernels& kernels = *plan.rowKernels;
  const bool integer = path == KernelPath::Integer;
  const std::size_t width = static_cast<std::size_t>(geometry.width);
  const std::size_t pixels = (width + kPixelQuantum - 1) / kPixelQuantum * kPixelQuantum;
  const int rows = kernels.rowsInFlight;
  Pass pass{input,
            output,
            rows,
            geometry,
            kernels,
            integer,
            reach,
            pixels,
            width / kPixelQuantum * kPixelQuantum,
            pixels + 2 * static_cast<std::size_t>(reach),
            &runs,
            integer ? std::vector<ScheduledSegment>() : scheduleRows(runs, rows),
            MirrorTable(geometry.width, reach),
            MirrorTable(geometry.rowsPerLayer, reach),
            (geometry.layers + rows - 1) / rows,
            &cancel,
            0,
            0,
            oneBand(geometry.rowsPerLayer, (geometry.layers + rows - 1) / rows),
            false};
  // Terms of one pixel of all rows in flight, and the work between two polls.
  const double rowsTermsPerPixel = (integer ? 2.0 * runs.size() : members) * rows;
  const double pollBudget = static_cast<double>(cancel.termsPerPoll());
  pass.piecePixels = pixelsPerPoll(rowsTermsPerPixel, pollBudget);
  pass.segmentsPerPoll =
      segmentsPerPoll(pass.schedule.size(), rowsTermsPerPixel * pass.piecePixels, pollBudget);
  pass.pairedRows = !integer && pairedRowsRun(pass);

  const double area = static_cast<double>(geometry.width) * geometry.rowsPerLayer *
                        geometry.layers * geometry.channels;
  const double termsPerPixel = integer ? 2.0 * runs.size() : members;
  const StepThreads threads(
      threadsForTerms(plan, unitCount(pass.bands, geometry.channels), area * termsPerPixel));
  pass.bands = rowBandsFor(geometry.rowsPerLayer, pass.groupsPerChannel, geometry.channels,
                           rows, reach, threads.count());
  // Every thread's workspace is made here, on the calling thread, and all
  // are released here once the threads have ended.
  const RingRowsSource source =
      threads.count() > 1 ? RingRowsSource::OwnMappingFromAMegabyte : RingRowsSource::Heap;
  std::vector<std::unique_ptr<OrderedWorkspace>> ordered(pass.integer ? 0 : threads.count());
  std::vector<std::unique_ptr<IntegerWorkspace>> integral(pass.integer ? threads.count() : 0);
  for (auto& w : ordered) w = std::make_unique<OrderedWorkspace>(pass, source);
  for (auto& w : integral) w = std::make_unique<IntegerWorkspace>(pass, source);
  threads.run(
      unitCount(pass.bands, geometry.channels),
      [&](std::size_t worker, std::size_t first, std::size_t end) {
        if (pass.integer)
          integerUnits(pass, *integral[worker], worker == 0, first, end);
        else
          orderedUnits(pass, *ordered[worker], worker == 0, first, end);
      },
      &cancel);
}
