// TiffStack against files libtiff writes here: every sample width, strips
// and tiles, boxes that start and end inside strips, tiles and bytes of
// 1-bit rows; then the same file cut short at every length, which must
// read or be refused, never more (the sanitizer stage runs this too). The
// fixtures of other writers are the Octave slice tests'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <tiffio.h>

#include "tiff_stack.h"

namespace {

using osmeric_tiff::PageLayout;
using osmeric_tiff::Refused;
using osmeric_tiff::SampleKind;
using osmeric_tiff::Span;
using osmeric_tiff::TiffStack;

// One row of the parameter table. The name goes into both the scratch file's name and the test's
// name, so it must be unique among the cases and hold only letters, digits and underscores.
struct Case {
  const char* name;
  std::uint16_t bits;
  std::uint16_t format;
  bool tiled;
  std::uint16_t compression;
};

// Not multiples of the tile side 16 or of 8: a page takes tiles 16, 16 and 5 samples wide in rows
// 16 and 5 high, and a 1-bit row takes 5 bytes with 3 bits left over.
constexpr std::uint32_t kWidth = 37, kHeight = 21, kPages = 3;

std::string scratchFile(const std::string& name) {
  return ::testing::TempDir() + "tiff_stack_" + name + ".tif";
}

// The samples of a page as the file holds them: one byte per 1-bit sample
// (0 or 1), else the sample's bytes in this machine's order.
std::vector<unsigned char> randomPage(const Case& c, std::mt19937& random) {
  const std::size_t bytes = c.bits == 1 ? 1 : c.bits / 8;
  std::vector<unsigned char> page(std::size_t{kWidth} * kHeight * bytes);
  // Random bytes can form any bit pattern, NaNs among the floats, so the tests compare bytes and
  // not numbers.
  for (auto& b : page) b = static_cast<unsigned char>(c.bits == 1 ? random() & 1 : random());
  return page;
}

// A row of samples as libtiff stores it: 1-bit samples packed from the top.
std::vector<unsigned char> packedRow(const Case& c, const unsigned char* samples,
                                     std::uint32_t count) {
  // The count is in samples, not bytes; wider samples are copied unchanged.
  if (c.bits != 1) return std::vector<unsigned char>(samples, samples + count * (c.bits / 8));
  // Rounded up, so 37 samples take 5 bytes. The bytes start at zero, which the OR below needs and
  // which leaves the spare low bits of the last one clear.
  std::vector<unsigned char> row((count + 7) / 8);
  // Sample 10, for example, goes to byte 1, shifted left by 5, so it lands on the bit of value
  // 0x20.
  for (std::uint32_t x = 0; x < count; ++x)
    row[x >> 3] |= static_cast<unsigned char>(samples[x] << (7 - (x & 7)));
  return row;
}

// Writes one directory per page. It returns void because the ASSERT macros leave a function with a
// plain return.
void writeStack(const std::string& file, const Case& c,
                const std::vector<std::vector<unsigned char>>& pages) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const std::size_t bytes = c.bits == 1 ? 1 : c.bits / 8;
  for (const auto& page : pages) {
    // The tags are set again for each page, since TIFFWriteDirectory starts a fresh directory, and
    // before any samples, since libtiff lays out the data from them.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, c.format);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    if (c.tiled) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
      // The size comes from the tags set so far and counts packed bytes: 32 for a 1-bit tile, 2048
      // for a 64-bit one.
      std::vector<unsigned char> tile(TIFFTileSize(tif));
      for (std::uint32_t top = 0; top < kHeight; top += 16)
        for (std::uint32_t left = 0; left < kWidth; left += 16) {
          // Tiles at the right and bottom edges are only partly covered by the page; without this
          // they would carry samples of the tile before.
          std::fill(tile.begin(), tile.end(), 0);
          const std::size_t rowBytes = TIFFTileRowSize(tif);
          for (std::uint32_t y = top; y < std::min(top + 16, kHeight); ++y) {
            // In the last tile column left is 32, so 5 samples are taken instead of 16.
            const auto row = packedRow(c, &page[(y * kWidth + left) * bytes],
                                       std::min<std::uint32_t>(16, kWidth - left));
            // Rows lie a full tile row apart even when the page fills less: with 1-bit samples the
            // last column copies 1 byte of each 2.
            std::copy(row.begin(), row.end(), tile.begin() + (y - top) * rowBytes);
          }
          ASSERT_GE(TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), tile.data(),
                                         static_cast<tmsize_t>(tile.size())), 0);
        }
    } else {
      // 21 rows make five strips of 4 and one of a single row.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);  // the last strip is short
      for (std::uint32_t y = 0; y < kHeight; ++y) {
        auto row = packedRow(c, &page[y * kWidth * bytes], kWidth);
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
      }
    }
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
}

class TiffStackRead : public ::testing::TestWithParam<Case> {};

TEST_P(TiffStackRead, GivesEveryBoxAsTheFileHoldsIt) {
  const Case& c = GetParam();
  std::mt19937 random(7);
  std::vector<std::vector<unsigned char>> pages;
  // One generator feeds the pages in turn, so they differ and a read from the wrong page shows up.
  for (std::uint32_t p = 0; p < kPages; ++p) pages.push_back(randomPage(c, random));
  const std::string file = scratchFile(c.name);
  writeStack(file, c, pages);

  TiffStack stack(file);
  const auto info = stack.describeStack();
  EXPECT_EQ(info.pages, kPages);
  EXPECT_EQ(info.layout.width, kWidth);
  EXPECT_EQ(info.layout.height, kHeight);
  EXPECT_EQ(info.layout.bits, c.bits);
  const std::size_t bytes = osmeric_tiff::elementBytes(info.layout);
  // Whole, inside one strip or tile, across strips and tiles, one sample,
  // and 1-bit columns that start and end inside a byte.
  const Span boxes[][2] = {{{0, kHeight}, {0, kWidth}}, {{1, 2}, {3, 5}},  {{3, 14}, {9, 27}},
                           {{20, 1}, {36, 1}},         {{5, 11}, {15, 2}}, {{0, 21}, {7, 10}}};
  for (std::uint32_t p = 0; p < kPages; ++p) {
    const PageLayout layout = stack.page(p);
    for (const auto& box : boxes) {
      // A Span is a first index and a count: {3, 14} by {9, 27} is rows 3 to 16 and columns 9 to
      // 35, which crosses the tile edges at row 16 and at columns 16 and 32.
      const Span rows = box[0], columns = box[1];
      // The fill is neither 0 nor 1, so a 1-bit sample that was never written cannot pass for a
      // real one.
      std::vector<unsigned char> got(std::size_t{rows.count} * columns.count * bytes, 0xA5);
      // The box comes back without padding: its rows are columns.count samples apart, not kWidth.
      stack.readBox(layout, rows, columns, got.data());
      for (std::uint32_t y = 0; y < rows.count; ++y)
        for (std::uint32_t x = 0; x < columns.count; ++x)
          for (std::size_t b = 0; b < bytes; ++b)
            ASSERT_EQ(got[((std::size_t{y} * columns.count) + x) * bytes + b],
                      pages[p][((std::size_t{rows.first + y} * kWidth) + columns.first + x) * bytes + b])
                << "page " << p << ", row " << rows.first + y << ", column " << columns.first + x;
    }
  }
  std::remove(file.c_str());
}

// Strips and tiles each get a 1-bit case and wider ones, and each a compressed and an uncompressed
// file.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffStackRead,
    ::testing::Values(Case{"u8_strips", 8, SAMPLEFORMAT_UINT, false, COMPRESSION_NONE},
                      Case{"i16_tiles_lzw", 16, SAMPLEFORMAT_INT, true, COMPRESSION_LZW},
                      Case{"f32_strips_deflate", 32, SAMPLEFORMAT_IEEEFP, false,
                           COMPRESSION_ADOBE_DEFLATE},
                      Case{"f64_tiles", 64, SAMPLEFORMAT_IEEEFP, true, COMPRESSION_NONE},
                      Case{"u1_strips_packbits", 1, SAMPLEFORMAT_UINT, false, COMPRESSION_PACKBITS},
                      Case{"u1_tiles", 1, SAMPLEFORMAT_UINT, true, COMPRESSION_NONE}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

std::vector<char> fileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Every page read whole, or a refusal.
bool readsWhole(const std::string& file) {
  // Only Refused counts as a refusal; any other exception leaves this function and fails the test
  // that called it.
  try {
    TiffStack stack(file);
    const auto info = stack.describeStack();
    // One buffer serves all pages, sized from the layout describeStack gives for the whole stack.
    // Its contents are not checked.
    std::vector<unsigned char> page(std::size_t{info.layout.width} * info.layout.height *
                                    osmeric_tiff::elementBytes(info.layout));
    for (std::uint32_t p = 0; p < info.pages; ++p)
      stack.readBox(stack.page(p), {0, info.layout.height}, {0, info.layout.width}, page.data());
    return true;
  } catch (const Refused&) {
    return false;
  }
}

TEST(TiffStackCut, EveryLengthReadsOrIsRefused) {
  for (const Case& c : {Case{"cut_tiles", 16, SAMPLEFORMAT_UINT, true, COMPRESSION_ADOBE_DEFLATE},
                        Case{"cut_strips", 32, SAMPLEFORMAT_IEEEFP, false, COMPRESSION_LZW}}) {
    std::mt19937 random(3);
    std::vector<std::vector<unsigned char>> pages;
    for (std::uint32_t p = 0; p < 2; ++p) pages.push_back(randomPage(c, random));
    const std::string whole = scratchFile(c.name), cut = scratchFile(std::string(c.name) + "_cut");
    writeStack(whole, c, pages);
    const std::vector<char> bytes = fileBytes(whole);
    // The uncut file must read, so that a refusal below can be put down to the cut.
    ASSERT_TRUE(readsWhole(whole));
    int refused = 0;
    // Steps grow with the length: 1 up to 16, then 2 up to 32, then 3 to reach 35, and so on. The
    // full length is left out.
    for (std::size_t length = 0; length < bytes.size(); length += 1 + length / 16) {
      // The temporary stream closes at the end of this statement, so the bytes are on file before
      // readsWhole opens it. Opening it again empties the previous cut.
      std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(length));
      refused += !readsWhole(cut);
    }
    // A cut file may still read, so only one refusal is required.
    EXPECT_GT(refused, 0) << c.name;
    std::remove(whole.c_str());
    std::remove(cut.c_str());
  }
}

TEST(TiffStackRefusal, NamesTheFirstPageThatDiffers) {
  const std::string file = scratchFile("differs");
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const std::uint16_t bits[] = {8, 8, 16};
  for (std::uint16_t b : bits) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    // No sample format is set, so the TIFF default of unsigned integers holds, hence uint8 and
    // uint16 in the message.
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, b);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // Six bytes hold three 16-bit samples; the 8-bit pages use the first three.
    const std::vector<unsigned char> row(6, 1);
    TIFFWriteScanline(tif, const_cast<unsigned char*>(row.data()), 0, 0);
    TIFFWriteScanline(tif, const_cast<unsigned char*>(row.data()), 1, 0);
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  // Opened outside the try: the refusal has to come from describeStack, and one thrown here would
  // fail the test.
  TiffStack stack(file);
  try {
    stack.describeStack();
    FAIL() << "a stack of pages that differ was read";
  } catch (const Refused& refused) {
    // The whole text is compared, so rewording the message breaks this test. Pages are counted
    // from 1: the 16-bit page at index 2 is page 3.
    EXPECT_EQ(std::string(refused.what()),
              "page 3 is 3 x 2 (width x height) uint16, page 1 is 3 x 2 (width x height) uint8: "
              "every page must be alike");
  }
  std::remove(file.c_str());
}

}  // namespace
