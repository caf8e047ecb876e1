// The tiled host/image transposes against the element formula, on shapes
// around the tile and block sizes: every instruction set this machine runs,
// over whole slices and over bands of them, for the classes with a block
// path and one without.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_array.h"
#include "host/mex_api.h"
#include "term/instruction_sets.h"

namespace {

struct Extents {
  int rows, columns, pages;
};

void PrintTo(const Extents& e, std::ostream* os) {
  *os << e.rows << "x" << e.columns << "x" << e.pages;
}

const Extents kShapes[] = {{1, 1, 1},   {1, 7, 2},   {5, 1, 1},    {4, 4, 1},    {3, 5, 2},
                           {8, 8, 1},   {16, 16, 1}, {17, 33, 2},  {32, 64, 1},  {37, 70, 3},
                           {64, 36, 1}, {80, 48, 1}, {129, 67, 1}, {96, 160, 1}, {255, 257, 1}};

// Host elements that differ in every position and that single precision
// holds exactly, but for a few doubles that must round.
template <typename T>
std::vector<T> hostBlock(std::size_t count) {
  std::vector<T> block(count);
  for (std::size_t i = 0; i < count; ++i) block[i] = static_cast<T>((i * 37 + 11) % 251) / T(2);
  if constexpr (std::is_same_v<T, double>)
    for (std::size_t i = 0; i < count; i += 7) block[i] = 0.1 * static_cast<double>(i) + 1e-12;
  return block;
}

template <typename T>
void expectImportAndExportMatch(const Extents& e) {
  const std::size_t count = std::size_t(e.rows) * e.columns * e.pages;
  const std::vector<T> block = hostBlock<T>(count);
  const int dims[] = {e.rows, e.columns, e.pages};
  const int classId = sizeof(T) == 8 ? mxDOUBLE_CLASS : sizeof(T) == 4 ? mxSINGLE_CLASS
                                                                        : mxUINT16_CLASS;
  const HostArrayView view{classId, 3, dims, block.data()};
  const CImg<float> image = makeImageFromView(view, false, planCall(KernelOptions()));
  ASSERT_EQ(image.width(), e.columns);
  ASSERT_EQ(image.height(), e.rows);
  for (int p = 0; p < e.pages; ++p)
    for (int c = 0; c < e.columns; ++c)
      for (int r = 0; r < e.rows; ++r)
        ASSERT_EQ(image(c, r, p), static_cast<float>(block[r + e.rows * (c + e.columns * p)]))
            << r << ", " << c << ", " << p;

  std::vector<double> back(count, -1.0);
  populate_maltlab_array(image, back.data(), planCall(KernelOptions()));
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_EQ(back[i], static_cast<double>(static_cast<float>(block[i]))) << i;
}

class HostTranspose : public ::testing::TestWithParam<Extents> {};

TEST_P(HostTranspose, MovesEveryElementToItsPlace) {
  expectImportAndExportMatch<float>(GetParam());
  expectImportAndExportMatch<double>(GetParam());
  expectImportAndExportMatch<unsigned short>(GetParam());
}

// Bands of a slice, as threads would take them: three uneven parts.
template <typename T>
void expectBandsOfEverySet(const Extents& e) {
  const std::size_t w = e.columns, h = e.rows;
  const std::vector<T> columns = hostBlock<T>(w * h);
  const std::size_t lineCuts[] = {0, h / 3, std::min(h, 2 * h / 3 + 1), h};
  const std::size_t columnCuts[] = {0, w / 5, std::min(w, w / 2 + 1), w};
  for (const InstructionSet& set : instructionSets())
    for (TransposeStores stores : {TransposeStores::Cached, TransposeStores::Streamed}) {
    if (!set.transposes.runs()) continue;
    SCOPED_TRACE(std::string(set.name) + (stores == TransposeStores::Streamed ? " streamed" : ""));
    std::vector<float> rows(w * h, -1.0f);
    for (int band = 0; band < 3; ++band) {
      if constexpr (std::is_same_v<T, float>)
        set.transposes.kernels->importSingle(columns.data(), rows.data(), w, h, lineCuts[band],
                                  lineCuts[band + 1], stores);
      else
        set.transposes.kernels->importDouble(columns.data(), rows.data(), w, h, lineCuts[band],
                                  lineCuts[band + 1], stores);
    }
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        ASSERT_EQ(rows[x + w * y], static_cast<float>(columns[y + h * x])) << x << ", " << y;
    std::vector<double> back(w * h, -1.0);
    for (int band = 0; band < 3; ++band)
      set.transposes.kernels->exportDouble(rows.data(), back.data(), w, h, columnCuts[band],
                                columnCuts[band + 1], stores);
    for (std::size_t i = 0; i < w * h; ++i)
      ASSERT_EQ(back[i], static_cast<double>(static_cast<float>(columns[i]))) << i;
  }
}

TEST_P(HostTranspose, EveryInstructionSetGivesTheSameBandByBand) {
  expectBandsOfEverySet<float>(GetParam());
  expectBandsOfEverySet<double>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostTranspose, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Extents>& info) {
                           return std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.pages);
                         });

// Buffers that start anywhere on a cache line, as a host's and an
// allocator's do: the block grid moves, and what lies beside it is copied
// by the blocks at the edges.
TEST(HostTranspose, EveryAlignmentOfEitherBuffer) {
  const std::size_t w = 48, h = 64;
  const std::vector<float> source = hostBlock<float>(w * h + 16);
  for (std::size_t hostOffset : {0, 1, 4, 12})
    for (std::size_t imageOffset : {0, 3, 4, 15})
      for (const InstructionSet& set : instructionSets())
        for (TransposeStores stores : {TransposeStores::Cached, TransposeStores::Streamed}) {
          if (!set.transposes.runs()) continue;
          SCOPED_TRACE(std::string(set.name) + " " + std::to_string(hostOffset) + " " +
                       std::to_string(imageOffset));
          const float* columns = source.data() + hostOffset;
          std::vector<float> rowBuffer(w * h + 16, -1.0f);
          float* rows = rowBuffer.data() + imageOffset;
          set.transposes.kernels->importSingle(columns, rows, w, h, 0, h, stores);
          for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x)
              ASSERT_EQ(rows[x + w * y], columns[y + h * x]) << x << ", " << y;
          ASSERT_EQ(rowBuffer[imageOffset + w * h], -1.0f) << "past the slice";
          std::vector<double> backBuffer(w * h + 8, -1.0);
          double* back = backBuffer.data() + hostOffset % 8;
          set.transposes.kernels->exportDouble(rows, back, w, h, 0, w, stores);
          for (std::size_t i = 0; i < w * h; ++i) ASSERT_EQ(back[i], columns[i]) << i;
          ASSERT_EQ(back[w * h], -1.0) << "past the slice";
        }
}

// Streamed exports into host columns that start anywhere on a line but at
// the same place, column after column: heights that end a band on a whole
// block and on half of one, bands that overlap the one before them, and
// ranges of columns that start and end mid-slice. The elements around the
// range stay as they were.
TEST(HostTranspose, StreamedColumnsOffTheLines) {
  struct Case {
    std::size_t w, h, x0, x1;
  };
  const Case cases[] = {{16, 16, 0, 16}, {37, 24, 0, 37}, {64, 40, 0, 64},
                        {70, 128, 3, 61}, {33, 256, 17, 33}, {48, 8, 0, 48}};
  for (const Case& c : cases)
    for (std::size_t offset = 0; offset < 8; ++offset)
      for (const InstructionSet& set : instructionSets()) {
        if (!set.transposes.runs()) continue;
        SCOPED_TRACE(std::string(set.name) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h) + " from " + std::to_string(offset));
        const std::vector<float> rows = hostBlock<float>(c.w * c.h);
        std::vector<double> buffer(c.w * c.h + 16, -1.0);
        double* const columns = buffer.data() + offset;
        set.transposes.kernels->exportDouble(rows.data(), columns, c.w, c.h, c.x0, c.x1,
                                  TransposeStores::Streamed);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
          const std::size_t at = i - offset, x = at / c.h;
          const bool inside = i >= offset && x >= c.x0 && x < c.x1;
          ASSERT_EQ(buffer[i], inside ? rows[x + c.w * (at % c.h)] : -1.0) << i;
        }
      }
}

// Streamed imports into image lines that start anywhere on a cache line:
// widths whose lines fill whole cache lines and widths that do not, the
// last band on a whole block and overlapping the one before it, and ranges
// of lines that start and end mid-slice. The elements around the range stay
// as they were.
template <typename T>
void expectStreamedLinesOffTheLines() {
  struct Case {
    std::size_t w, h, y0, y1;
  };
  const Case cases[] = {{16, 16, 0, 16},  {37, 24, 0, 24},  {64, 40, 0, 40},  {70, 128, 3, 61},
                        {33, 256, 17, 33}, {128, 48, 0, 48}, {512, 20, 2, 20}, {48, 8, 0, 8}};
  for (const Case& c : cases)
    for (std::size_t offset = 0; offset < 16; ++offset)
      for (const InstructionSet& set : instructionSets()) {
        if (!set.transposes.runs()) continue;
        SCOPED_TRACE(std::string(set.name) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h) + " from " + std::to_string(offset));
        const std::vector<T> columns = hostBlock<T>(c.w * c.h);
        std::vector<float> buffer(c.w * c.h + 32, -1.0f);
        float* const rows = buffer.data() + offset;
        if constexpr (std::is_same_v<T, float>)
          set.transposes.kernels->importSingle(columns.data(), rows, c.w, c.h, c.y0, c.y1,
                                    TransposeStores::Streamed);
        else
          set.transposes.kernels->importDouble(columns.data(), rows, c.w, c.h, c.y0, c.y1,
                                    TransposeStores::Streamed);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
          const std::size_t at = i - offset, y = at / c.w;
          const bool inside = i >= offset && y >= c.y0 && y < c.y1;
          ASSERT_EQ(buffer[i], inside ? static_cast<float>(columns[y + c.h * (at % c.w)]) : -1.0f)
              << i;
        }
      }
}

TEST(HostTranspose, StreamedLinesOffTheLines) {
  expectStreamedLinesOffTheLines<float>();
  expectStreamedLinesOffTheLines<double>();
}

// NaNs keep their payload through the single-precision import and the
// export, and a double NaN stays a NaN, in every set.
TEST(HostTranspose, NaNsAndInfinitiesPassInEverySet) {
  const std::size_t w = 16, h = 16;
  std::vector<float> columns(w * h, 1.0f);
  std::uint32_t payload = 0x7fa00001u;  // quiet, with a payload
  std::memcpy(&columns[5], &payload, sizeof payload);
  columns[17] = -INFINITY;
  for (const InstructionSet& set : instructionSets()) {
    if (!set.transposes.runs()) continue;
    SCOPED_TRACE(set.name);
    std::vector<float> rows(w * h);
    set.transposes.kernels->importSingle(columns.data(), rows.data(), w, h, 0, h, TransposeStores::Cached);
    std::uint32_t bits;
    std::memcpy(&bits, &rows[0 + w * 5], sizeof bits);
    EXPECT_EQ(bits, payload);
    EXPECT_EQ(rows[1 + w * 1], -INFINITY);
    std::vector<double> back(w * h);
    set.transposes.kernels->exportDouble(rows.data(), back.data(), w, h, 0, w, TransposeStores::Streamed);
    EXPECT_TRUE(std::isnan(back[5]));
    EXPECT_EQ(back[17], -INFINITY);
  }
}

}  // namespace
