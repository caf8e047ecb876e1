#pragma once
// How a layered pass numbers its units of work, one middle row of one group
// of rows in flight each, when it is spread over threads. The rows of a
// layer are cut into bands, and the units run band by band: a thread's
// contiguous share is then a tile of some groups by one band's rows, whose
// ring needs only the band's rows plus the footprint's reach around them,
// not whole layers. Every share loads the reach around it again, 2 * reach
// layers and, with more than one band, 2 * reach rows: the cut is the one
// that loads the fewest rows in all, and a tile's part of the ring stays in
// the core's cache. One band is the order of the single-thread pass.
#include <algorithm>
#include <cstddef>

struct RowBands {
  int rowsPerLayer;
  int groupsPerChannel;
  int bands;     // of each layer, 1 or more
  int bandRows;  // of every band but perhaps the last, which may be shorter
};

// The single-thread numbering: each layer one band.
inline RowBands oneBand(int rowsPerLayer, int groupsPerChannel) {
  return {rowsPerLayer, groupsPerChannel, 1, rowsPerLayer};
}

// Units of a pass of `channels` channels: every band has bandRows units per
// group, the last band's units past the layer's end being empty.
inline std::size_t unitCount(const RowBands& b, int channels) {
  return static_cast<std::size_t>(channels) * b.bands * b.groupsPerChannel * b.bandRows;
}

// The bands that load the fewest rows over `threads` threads, each taking an
// equal share of groups by rows: a share of G groups by R rows loads
// (G * rowsInFlight + 2 * reach) layers of at most R + 2 * reach rows.
inline RowBands rowBandsFor(int rowsPerLayer, int groupsPerChannel, int channels,
                            int rowsInFlight, int reach, std::size_t threads) {
  RowBands best = oneBand(rowsPerLayer, groupsPerChannel);
  if (threads < 2 || rowsPerLayer < 2) return best;
  const double groups = static_cast<double>(groupsPerChannel) * channels;
  double fewest = 0;
  // Far more bands than threads only make every tile thinner.
  const std::size_t most = std::min<std::size_t>(rowsPerLayer, 64 * threads);
  for (int bands = 1; static_cast<std::size_t>(bands) <= most; ++bands) {
    const int bandRows = (rowsPerLayer + bands - 1) / bands;
    if (static_cast<long long>(bands - 1) * bandRows >= rowsPerLayer) continue;  // an empty band
    const double layers =
        groups * bands / static_cast<double>(threads) * rowsInFlight + 2.0 * reach;
    const double rows = std::min<double>(rowsPerLayer, bandRows + 2.0 * reach);
    const double loads = layers * rows;
    if (bands == 1 || loads < fewest) {
      fewest = loads;
      best.bands = bands;
      best.bandRows = bandRows;
    }
  }
  return best;
}

// Calls each(group, mFirst, mEnd) for the units first .. end - 1, in order,
// one call per group and band; group counts over all channels.
template <class Each>
void forEachBandOfGroup(const RowBands& b, std::size_t first, std::size_t end, Each each) {
  const std::size_t rows = static_cast<std::size_t>(b.bandRows);
  const std::size_t groups = static_cast<std::size_t>(b.groupsPerChannel);
  for (std::size_t block = first / rows; block * rows < end; ++block) {
    const std::size_t begin = block * rows;
    // Blocks run over the groups of a band, then the bands, then the channels.
    const std::size_t inChannel = block / groups;
    const std::size_t channel = inChannel / b.bands, band = inChannel % b.bands;
    const std::size_t group = channel * groups + block % groups;
    const std::size_t bandFirst = band * rows;
    const std::size_t mFirst = bandFirst + (std::max(first, begin) - begin);
    const std::size_t mEnd = std::min<std::size_t>(
        b.rowsPerLayer, bandFirst + (std::min(end, begin + rows) - begin));
    if (mFirst < mEnd) each(group, static_cast<int>(mFirst), static_cast<int>(mEnd));
  }
}
