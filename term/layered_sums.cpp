#include "layered_sums.h"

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
#include "timeline.h"

namespace {

// What every group of rowsInFlight output layers of one channel shares:
// the kernel's plan, and the mirror tables made from it.
struct Pass {
  Pass(const KernelPlan& plan, const float* input, float* output, CancellationPoll& cancel)
      : input(input),
        output(output),
        rowsInFlight(plan.rowsInFlight),
        geometry(plan.geometry),
        kernels(*plan.call->rowKernels),
        reach(plan.reach),
        pixels(plan.pixels),
        pixelsInPlace(plan.pixelsInPlace),
        rowLength(plan.rowLength),
        runs(plan.runs),
        schedule(plan.schedule),
        mirrorX(plan.geometry.width, plan.reach),
        mirrorRows(plan.geometry.rowsPerLayer, plan.reach),
        groupsPerChannel(plan.groupsPerChannel),
        cancel(&cancel),
        piecePixels(plan.piecePixels),
        segmentsPerPoll(plan.segmentsPerPoll),
        bands(plan.bands),
        pairedRows(plan.pairedRows),
        wideRows(plan.wideRows),
        ringSource(plan.ringSource) {}
  const float* input;
  float* output;
  int rowsInFlight;
  LayerGeometry geometry;
  RowKernels kernels;
  int reach;
  std::size_t pixels, pixelsInPlace, rowLength;
  const std::vector<MemberRun>& runs;
  const std::vector<ScheduledSegment>& schedule;
  MirrorTable mirrorX, mirrorRows;
  int groupsPerChannel;
  CancellationPoll* cancel;
  std::size_t piecePixels, segmentsPerPoll;
  RowBands bands;
  bool pairedRows, wideRows;
  RingRowsSource ringSource;
};

// Layers one group reads: reach on either side of its rows in flight.
int windowLayers(const Pass& pass) { return 2 * pass.reach + pass.rowsInFlight; }

// Rows of a layer a ring slot holds: on one band the whole layer; on more,
// a band and the footprint's reach on either side.
int windowRows(const Pass& pass) {
  const int rows = pass.geometry.rowsPerLayer;
  return pass.bands.bands == 1 ? rows : std::min(rows, pass.bands.bandRows + 2 * pass.reach);
}

// The first row of the window of the band that middle row m is in: every
// row its middle rows read, mirrored, lies within windowRows of it.
int windowFirst(const Pass& pass, int m) {
  const int bandFirst = m / pass.bands.bandRows * pass.bands.bandRows;
  return std::clamp(bandFirst - pass.reach, 0, pass.geometry.rowsPerLayer - windowRows(pass));
}

// The ring is keyed by the mirrored layer, so it never needs more slots than
// the image has layers. Within one window the mirrored layers span at most
// windowLayers consecutive indices, so no two of them share a slot.
int ringSlots(const Pass& pass) { return std::min(windowLayers(pass), pass.geometry.layers); }

// The layers group (c, o0) reads, o0 - reach .. o0 + rowsInFlight - 1 + reach;
// layers[i] is where the ring holds layer o0 - reach + i.
// Only the rows that middle rows mFirst .. mEnd - 1 read are loaded.
// layers[i] points at the window's first row, `first`.
template <class T, class Load>
void holdLayers(const Pass& pass, LayerRing<T>& ring, int c, int o0, int mFirst, int mEnd,
                int first, Load load, std::vector<const T*>& layers) {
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
    ring.hold(c, q, first, rowFirst, rowEnd, [&](T* row, int m) {
      load(layer + static_cast<std::size_t>(g.width) * m, row);
    });
    layers[p - (o0 - pass.reach)] = ring.row(q, first);
  }
}

// Where row m + dm of a layer starts, for dm = -reach .. reach, from the
// first row of its window.
void middleRowStarts(const Pass& pass, int m, int first, std::size_t rowLength,
                   std::vector<std::size_t>& offsets) {
  for (int dm = -pass.reach; dm <= pass.reach; ++dm)
    offsets[dm + pass.reach] = rowLength * static_cast<std::size_t>(pass.mirrorRows(m + dm) - first);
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

// What one thread works in: its ring of one path's entries and the scratch
// of one row group.
template <class Entry>
struct RingWorkspace {
  // The bytes of one thread's ring.
  static std::size_t ringBytes(const Pass& pass, std::size_t ringRowLength) {
    return LayerRing<Entry>::entries(ringSlots(pass), windowRows(pass), ringRowLength) *
           sizeof(Entry);
  }
  RingWorkspace(const Pass& pass, std::size_t ringRowLength, void* storage)
      : ring(ringSlots(pass), windowRows(pass), ringRowLength, storage),
        rows(pass.pixels * pass.rowsInFlight),
        layers(windowLayers(pass)),
        offsets(2 * pass.reach + 1) {}
  LayerRing<Entry> ring;
  int first = 0;  // the first row of the windows of the unit in hand
  std::vector<float> rows;
  std::vector<const Entry*> layers;
  std::vector<std::size_t> offsets;
};

// The ordered path: padded rows of addends, each sum in the order of visit.
struct OrderedRows {
  using Entry = float;
  static constexpr bool kPairedRows = true;

  struct Workspace : RingWorkspace<float> {
    static std::size_t ringBytes(const Pass& pass) {
      return RingWorkspace::ringBytes(pass, pass.rowLength);
    }
    Workspace(const Pass& pass, void* storage)
        : RingWorkspace(pass, pass.rowLength, storage), segments(pass.schedule.size()) {
      // Filled by the thread, which must not allocate.
      if (pass.segmentsPerPoll < pass.schedule.size())
        chunk.reserve(pass.rowsInFlight + pass.segmentsPerPoll);
    }
    std::vector<RowSegment> segments;
    std::vector<RowSegment> chunk;  // the sums so far and one chunk of segments
    int setUpFor = -1;              // the middle row `segments` were set up for
  };

  static void loadRow(const Pass& pass, const float* source, float* row) {
    padAddendRow(source, pass.geometry.width, pass.reach, pass.mirrorX, row, pass.rowLength,
                 pass.kernels.addendsOf);
  }

  // Rows whose footprint meets no border of the layer read the same
  // segments, each one row further on: those are set up once, for the first
  // of them, and the others reach them through the kernels' offset, which
  // this returns.
  static std::size_t pointSources(const Pass& pass, Workspace& w, int m) {
    if (!isInterior(pass, m) || w.setUpFor < 0 || !isInterior(pass, w.setUpFor)) {
      middleRowStarts(pass, m, w.first, w.ring.rowLength(), w.offsets);
      for (std::size_t i = 0; i < w.segments.size(); ++i) {
        const ScheduledSegment& s = pass.schedule[i];
        w.segments[i] = {w.layers[s.step + pass.reach] + w.offsets[s.middle + pass.reach] +
                             pass.reach + s.dxFirst,
                         s.length, s.rows};
      }
      w.setUpFor = m;
    }
    return w.ring.rowLength() * static_cast<std::size_t>(m - w.setUpFor);
  }

  // The ordered sums of pixels x .. x + n - 1 of the rows in flight into
  // `target`, every source read `shift` further on. Taken in chunks, each
  // chunk after the first starts from the sums so far, read back as a first
  // segment of one addend per row: every pixel still adds its addends in
  // order from zero (0 + s is s, never -0), so the bits are those of one
  // pass. The later chunks' sources start at pixel x.
  static void add(const Pass& pass, Workspace& w, bool callingThread, std::size_t shift,
                  std::size_t x, std::size_t n, float* target, std::size_t rowStride) {
    const std::vector<RowSegment>& all = w.segments;
    // The wide shape takes its schedule whole (kernel_plan), in one call.
    if (pass.wideRows) {
      pass.kernels.addWideSegments(all.data(), all.size(), shift + x, n, target, rowStride);
      return;
    }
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

  // Middle rows m and m + 1 together, both interior, over the pixels that
  // go straight into the result: twice the addends of one row per piece, so
  // half the piece between two polls.
  static void addPairInPlace(const Pass& pass, Workspace& w, bool callingThread,
                             std::size_t shift, std::size_t pixels, float* out) {
    const std::size_t piece =
        std::max<std::size_t>(pass.piecePixels / 2 / kPixelQuantum, 1) * kPixelQuantum;
    for (std::size_t x = 0; x < pixels; x += piece) {
      pass.cancel->poll(callingThread);
      pass.kernels.addSegmentPairs(w.segments.data(), w.segments.size(), shift + x,
                                   std::min(piece, pixels - x), w.ring.rowLength(), out + x,
                                   pass.geometry.outputLayerStride,
                                   static_cast<std::size_t>(pass.geometry.width));
    }
  }
};

// The integer path: running sums of the addends, each run read off two of
// them.
struct IntegerRows {
  using Entry = std::uint32_t;
  static constexpr bool kPairedRows = false;

  struct Workspace : RingWorkspace<std::uint32_t> {
    static std::size_t ringBytes(const Pass& pass) {
      return RingWorkspace::ringBytes(pass, pass.rowLength + 1);
    }
    Workspace(const Pass& pass, void* storage)
        : RingWorkspace(pass, pass.rowLength + 1, storage),
          prefixRuns(pass.runs.size() * pass.rowsInFlight) {}
    std::vector<PrefixRun> prefixRuns;
  };

  static void loadRow(const Pass& pass, const float* source, std::uint32_t* sums) {
    prefixAddendRow(source, pass.geometry.width, pass.reach, pass.mirrorX, sums, pass.rowLength);
  }

  // Every row reads its own runs: nothing to shift.
  static std::size_t pointSources(const Pass& pass, Workspace& w, int m) {
    middleRowStarts(pass, m, w.first, w.ring.rowLength(), w.offsets);
    // Rows past the last layer read mirrored layers of the ring and are dropped.
    const std::size_t count = pass.runs.size();
    for (int k = 0; k < pass.rowsInFlight; ++k)
      for (std::size_t i = 0; i < count; ++i) {
        const MemberRun& r = pass.runs[i];
        const std::uint32_t* sums = w.layers[k + r.outer + pass.reach] +
                                    w.offsets[r.middle + pass.reach] + pass.reach + r.dxFirst;
        w.prefixRuns[k * count + i] = {sums + r.length, sums};
      }
    return 0;
  }

  static void add(const Pass& pass, Workspace& w, bool, std::size_t, std::size_t x,
                  std::size_t n, float* target, std::size_t rowStride) {
    pass.kernels.addPrefixRuns(w.prefixRuns.data(), pass.runs.size(), x, n, target, rowStride);
  }

  static void addPairInPlace(const Pass&, Workspace&, bool, std::size_t, std::size_t, float*) {}
};

// Pixels x0 .. pixels - 1 of middle row m of the rows in flight: whatever
// is not whole quanta of a row that goes straight into the result, summed
// into the workspace's rows and copied out.
template <class Rows>
void restOfRow(const Pass& pass, typename Rows::Workspace& w, bool callingThread, int c, int o0,
               int m, std::size_t x0, std::size_t shift) {
  if (x0 == pass.pixels) return;
  const LayerGeometry& g = pass.geometry;
  const std::size_t rest = pass.pixels - x0;
  inPolledPieces(pass, callingThread, x0, rest, [&](std::size_t x, std::size_t n) {
    Rows::add(pass, w, callingThread, shift, x, n, w.rows.data() + (x - x0), rest);
  });
  for (int k = 0; k < pass.rowsInFlight && o0 + k < g.layers; ++k)
    std::memcpy(outputRow(pass, c, o0 + k, m) + x0, w.rows.data() + rest * k,
                sizeof(float) * (g.width - x0));
}

// The one row loop of both layered paths, over units first .. end - 1.
template <class Rows>
void sumUnits(const Pass& pass, typename Rows::Workspace& w, bool callingThread,
              std::size_t first, std::size_t end) {
  const LayerGeometry& g = pass.geometry;
  forEachGroup(pass, first, end, [&](const UnitRange& unit) {
    const int c = static_cast<int>(unit.group / pass.groupsPerChannel);
    const int o0 = static_cast<int>(unit.group % pass.groupsPerChannel) * pass.rowsInFlight;
    // Units of one call lie in one band (row_bands.h).
    w.first = windowFirst(pass, unit.mFirst);
    {
      OSMERIC_TIMELINE_FILL();
      holdLayers(
          pass, w.ring, c, o0, unit.mFirst, unit.mEnd, w.first,
          [&](const float* source, typename Rows::Entry* row) {
            pass.cancel->poll(callingThread);  // a group's first load may be many layers
            Rows::loadRow(pass, source, row);
          },
          w.layers);
    }
    // Whole quanta of rows that are all in the result go straight into it.
    const bool everyRow = o0 + pass.rowsInFlight <= g.layers;
    const std::size_t x0 = everyRow ? pass.pixelsInPlace : 0;
    if constexpr (Rows::kPairedRows) w.setUpFor = -1;
    for (int m = unit.mFirst; m < unit.mEnd; ++m) {
      const std::size_t shift = Rows::pointSources(pass, w, m);
      float* const out = outputRow(pass, c, o0, m);
      if (Rows::kPairedRows && pass.pairedRows && x0 > 0 && m + 1 < unit.mEnd &&
          isInterior(pass, m) && isInterior(pass, m + 1)) {
        Rows::addPairInPlace(pass, w, callingThread, shift, x0, out);
        restOfRow<Rows>(pass, w, callingThread, c, o0, m, x0, shift);
        restOfRow<Rows>(pass, w, callingThread, c, o0, m + 1, x0, shift + w.ring.rowLength());
        ++m;
        continue;
      }
      inPolledPieces(pass, callingThread, 0, x0, [&](std::size_t x, std::size_t n) {
        Rows::add(pass, w, callingThread, shift, x, n, out + x, g.outputLayerStride);
      });
      restOfRow<Rows>(pass, w, callingThread, c, o0, m, x0, shift);
    }
  });
}

// Every thread's workspace is made here, on the calling thread, and all are
// released here once the threads have ended.
template <class Rows>
void runPass(const Pass& pass, std::size_t wantedThreads) {
  const StepThreads threads(wantedThreads);
  using Workspace = typename Rows::Workspace;
  std::unique_ptr<RingMapping> rings;
  std::vector<std::unique_ptr<Workspace>> workspaces(threads.count());
  {
    OSMERIC_TIMELINE_STEP(Rings);
    rings = std::make_unique<RingMapping>(Workspace::ringBytes(pass), threads.count(),
                                          pass.ringSource);
    for (std::size_t t = 0; t < workspaces.size(); ++t)
      workspaces[t] = std::make_unique<Workspace>(pass, rings->ring(t));
  }
  threads.run(
      unitCount(pass.bands, pass.geometry.channels),
      [&](std::size_t worker, std::size_t first, std::size_t end) {
        sumUnits<Rows>(pass, *workspaces[worker], worker == 0, first, end);
      },
      pass.cancel);
  OSMERIC_TIMELINE_STEP(Rings);
  workspaces.clear();
  rings.reset();
}

}  // namespace

void layeredSums(const KernelPlan& plan, const float* input, float* output,
                 CancellationPoll& cancel) {
  const Pass pass(plan, input, output, cancel);
  if (plan.path == KernelPath::Integer)
    runPass<IntegerRows>(pass, plan.threads);
  else
    runPass<OrderedRows>(pass, plan.threads);
}

