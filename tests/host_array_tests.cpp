/*
 * Checks the copy between column-ordered host arrays and float images in both directions, on plain
 * vectors instead of arrays made by the host. importBlock wraps a vector and its dimensions in a
 * HostArrayView and passes it to makeImageFromView; the export tests go back through
 * hostDimensionsOfImage and populate_maltlab_array, and the round trip joins the two. The view
 * only borrows its pointers, so dimensions and block must live until the import returns. Where
 * elements must not be read, the view carries a null data pointer, so that a stray read cannot
 * pass unnoticed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/host_array.h"
#include "image_testing.h"

namespace {

struct Extents {
  int w, h, d, s;
};

Extents extentsOf(const CImg<float>& image) {
  return {image.width(), image.height(), image.depth(), image.spectrum()};
}

// T is not checked against classId, so the caller has to pair them, such as 6 with double or 9
// with unsigned char; a wrong pair would have the block read with the wrong element size.
template <typename T>
CImg<float> importBlock(int classId, std::vector<int> dims, const std::vector<T>& block,
                        bool vdata = false) {
  const HostArrayView view{classId, static_cast<int>(dims.size()), dims.data(), block.data()};
  return makeImageFromView(view, vdata, planCall(KernelOptions()));
}

// Host dimensions come as rows, columns, pages and a fourth. Columns become the width and rows the
// height. vdata moves the pages into the spectrum only when there are exactly three dimensions: 4
// x 5 x 3 becomes 5 x 4 x 1 x 3, while 3 x 1 x 0 x 2 keeps its depth of 0.
TEST(HostArrayImport, ExtentsFollowTheDimensionsAndVdata) {
  const struct {
    std::vector<int> dims;
    bool vdata;
    Extents expected;
  } cases[] = {
      {{4, 5}, false, {5, 4, 1, 1}},          {{4, 5, 3}, false, {5, 4, 3, 1}},
      {{4, 5, 3}, true, {5, 4, 1, 3}},        {{2, 2, 2, 2}, false, {2, 2, 2, 2}},
      {{2, 2, 2, 2}, true, {2, 2, 2, 2}},     {{0, 0}, false, {0, 0, 1, 1}},
      {{0, 5}, false, {5, 0, 1, 1}},          {{3, 1, 0, 2}, true, {1, 3, 0, 2}},
  };
  for (const auto& c : cases) {
    const HostArrayView view{6, static_cast<int>(c.dims.size()), c.dims.data(), nullptr};
    const ImageExtents e = extentsOfHostArray(view, c.vdata);
    EXPECT_EQ(static_cast<int>(e.width), c.expected.w);
    EXPECT_EQ(static_cast<int>(e.height), c.expected.h);
    EXPECT_EQ(static_cast<int>(e.depth), c.expected.d);
    EXPECT_EQ(static_cast<int>(e.spectrum), c.expected.s);
  }
}

TEST(HostArrayImport, ExchangesRowsAndColumns) {
  // Rows (1 2 3) and (4 5 6), stored column by column.
  const CImg<float> image = importBlock<double>(6, {2, 3}, {1, 4, 2, 5, 3, 6});
  EXPECT_EQ(image.width(), 3);
  EXPECT_EQ(image.height(), 2);
  EXPECT_EQ(valuesOf(image), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  // The block was a temporary that is already gone here, so the image has to own its pixels.
  EXPECT_FALSE(image.is_shared());
}

TEST(HostArrayImport, FourDimensionsMapToDepthAndSpectrum) {
  std::vector<double> block(16);
  for (int i = 0; i < 16; ++i) block[i] = i;
  const CImg<float> image = importBlock(6, {2, 2, 2, 2}, block);
  // Row 1, column 0, page 1, fourth index 1 is host element 1 + 2*(0 + 2*(1 + 2*1)) = 13.
  EXPECT_EQ(image(0, 1, 1, 1), 13.0f);
  // Splits the host index into row i % 2, column i / 2 % 2, page i / 4 % 2 and fourth index i / 8,
  // the first host dimension running fastest.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(image(i / 2 % 2, i % 2, i / 4 % 2, i / 8), static_cast<float>(i)) << i;
}

// CImg stores whole slices, then whole channels, one after another, so three slices of one channel
// and one slice of three channels lie in memory in the same order.
TEST(HostArrayImport, ThreeDimensionsReadEitherWayHoldTheSameSequence) {
  std::vector<unsigned char> block(60);
  for (int i = 0; i < 60; ++i) block[i] = static_cast<unsigned char>(i * 3);
  const CImg<float> volume = importBlock(9, {4, 5, 3}, block, false);
  const CImg<float> channels = importBlock(9, {4, 5, 3}, block, true);
  EXPECT_EQ(volume.depth(), 3);
  EXPECT_EQ(volume.spectrum(), 1);
  EXPECT_EQ(channels.depth(), 1);
  EXPECT_EQ(channels.spectrum(), 3);
  EXPECT_EQ(valuesOf(volume), valuesOf(channels));
}

TEST(HostArrayImport, RefusedArraysGiveTheEmptyImageWithoutReading) {
  const int dims[] = {2, 2, 1, 1, 2};
  // The class ids outside those that ConvertsEveryClassToFloat covers, 3 and 6 to 15. They are
  // answered with an empty image and not with an exception, unlike arrays past the limits.
  for (int classId : {-1, 0, 1, 2, 4, 5, 16, 17, 40}) {
    const HostArrayView view{classId, 2, dims, nullptr};
    EXPECT_TRUE(makeImageFromView(view, false, planCall(KernelOptions())).is_empty()) << classId;
    EXPECT_EQ(extentsOf(makeImageFromView(view, false, planCall(KernelOptions()))).w, 0);
  }
  // The class is an accepted one, so the fifth dimension alone causes the refusal.
  const HostArrayView fiveDimensional{6, 5, dims, nullptr};
  const CImg<float> image = makeImageFromView(fiveDimensional, true, planCall(KernelOptions()));
  EXPECT_EQ(image.width() + image.height() + image.depth() + image.spectrum(), 0);
}

// Differs from a refused array, whose four extents are all 0: here depth and spectrum stay 1, as
// for any two-dimensional array.
TEST(HostArrayImport, AnEmptyArrayKeepsItsExtentsAndReadsNothing) {
  const int dims[] = {0, 0};
  const CImg<float> image = makeImageFromView({6, 2, dims, nullptr}, false, planCall(KernelOptions()));
  const Extents e = extentsOf(image);
  EXPECT_EQ(e.w, 0);
  EXPECT_EQ(e.h, 0);
  EXPECT_EQ(e.d, 1);
  EXPECT_EQ(e.s, 1);
  EXPECT_EQ(image.data(), nullptr);
}

TEST(HostArrayImport, RefusesArraysPastTheLimitsBeforeReading) {
  // Three of these products come to exactly 2^32, which shows that reaching the limit is enough
  // for refusal. The -1 turns into 4294967295 as an unsigned extent and fails on that extent
  // alone. The expected text lists the width first, so rows and columns appear exchanged.
  const struct {
    std::vector<int> dims;
    const char* named;
  } cases[] = {
      {{65536, 65536}, "(65536,65536,1,1)"},
      {{2, 65536, 32768}, "(65536,2,32768,1)"},
      {{1, -1}, "(4294967295,1,1,1)"},
      {{2, 2, 2, 536870912}, "(2,2,2,536870912)"},
  };
  for (const auto& c : cases) {
    const HostArrayView view{9, static_cast<int>(c.dims.size()), c.dims.data(), nullptr};
    try {
      makeImageFromView(view, false, planCall(KernelOptions()));
      ADD_FAILURE() << c.named << " was accepted";
    } catch (const CImgArgumentException& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::to_string(kMaxHostElements)), std::string::npos)
          << e.what();
    }
  }
  // The element limit (2^32, or 2^30 in a 32-bit build) is root * root:
  // refused at it, within it just below.
  const unsigned root = static_cast<unsigned>(std::sqrt(static_cast<double>(kMaxHostElements)));
  EXPECT_THROW(requireImportableExtents({root, root, 1, 1}), CImgArgumentException);
  // (root - 1) * (root + 1) is root * root - 1, the largest count allowed: 65535 * 65537 =
  // 4294967295 for a limit of 2^32.
  const ImageExtents below{root - 1, root + 1, 1, 1};
  EXPECT_NO_THROW(requireImportableExtents(below));
}

// The limits printed whole on every platform, also where long has 32 bits
// (64-bit Windows): 2^32 elements and an extent of 2^31, the element limit
// 2^30 in a 32-bit build.
TEST(HostArrayImport, NamesItsLimitsInFull) {
  const std::string limits = sizeof(void*) == 4
                                 ? "limit of 1073741824 elements, or one extent reaches 2147483648."
                                 : "limit of 4294967296 elements, or one extent reaches 2147483648.";
  // 2^32 elements, refused under either build's limit, so one pair of extents serves both
  // messages.
  const std::vector<int> dims{65536, 65536};
  const HostArrayView view{9, 2, dims.data(), nullptr};
  try {
    makeImageFromView(view, false, planCall(KernelOptions()));
    ADD_FAILURE() << "accepted";
  } catch (const CImgArgumentException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Osmeric: an image of extents (65536,65536,1,1) is refused: its element count "
              "reaches the " + limits);
  }
}

// One conversion table per element type.
template <typename T>
struct Conversion {
  int classId;
  std::vector<std::pair<T, float>> cases;
};

template <typename T>
void expectConversions(const Conversion<T>& table) {
  std::vector<T> block;
  for (const auto& c : table.cases) block.push_back(c.first);
  // A single column, so element i of the block is pixel i of the image.
  const CImg<float> image =
      importBlock(table.classId, {static_cast<int>(block.size()), 1}, block);
  ASSERT_EQ(image.size(), table.cases.size());
  for (std::size_t i = 0; i < block.size(); ++i) {
    const float expected = table.cases[i].second;
    // Compares bytes because == would reject a NaN equal to itself and accept 0 in place of -0.
    EXPECT_EQ(0, std::memcmp(&image[i], &expected, sizeof expected))
        << "class " << table.classId << " element " << i << ": " << image[i] << " vs " << expected;
  }
}

TEST(HostArrayImport, ConvertsEveryClassToFloat) {
  const float inf = std::numeric_limits<float>::infinity();
  float nanWithPayload;
  const std::uint32_t nanBits = 0x7fc01234u;
  std::memcpy(&nanWithPayload, &nanBits, sizeof nanBits);

  expectConversions<unsigned char>({3, {{0, 0.0f}, {1, 1.0f}}});
  // Covers rounding to the nearest float, overflow to an infinity of the same sign, and a tie:
  // 16777217 lies midway between two floats and goes to the even one, 16777216.
  expectConversions<double>({6,
                             {{0.1, 0.100000001490116119384765625f},
                              {1e300, inf},
                              {-1e300, -inf},
                              {-2.5, -2.5f},
                              {16777217.0, 16777216.0f}}});
  expectConversions<float>({7, {{nanWithPayload, nanWithPayload}, {-0.0f, -0.0f}, {3.5f, 3.5f}}});
  expectConversions<signed char>({8, {{-128, -128.0f}, {127, 127.0f}}});
  expectConversions<unsigned char>({9, {{255, 255.0f}}});
  expectConversions<short>({10, {{-32768, -32768.0f}}});
  expectConversions<unsigned short>({11, {{65535, 65535.0f}}});
  expectConversions<int>({12, {{2147483647, 2147483648.0f}, {16777217, 16777216.0f}, {-5, -5.0f}}});
  // Both values have the top bit set and would come out negative if read as signed.
  expectConversions<unsigned int>(
      {13, {{4294967295u, 4294967296.0f}, {3000000000u, 3000000000.0f}}});
  // Values beyond 32 bits show a cut to int: 4294967296 would become 0.
  expectConversions<long long>({14,
                                {{4294967296ll, 4294967296.0f},
                                 {5000000000ll, 5000000000.0f},
                                 {-5, -5.0f},
                                 {std::numeric_limits<long long>::min(), -9223372036854775808.0f}}});
  expectConversions<unsigned long long>(
      {15, {{4294967303ull, 4294967296.0f}, {18446744073709551615ull, 18446744073709551616.0f}}});
}

TEST(HostArrayExport, WritesHeightFirstInColumnOrder) {
  const CImg<float> image = imageOf(3, 2, 1, 1, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(hostDimensionsOfImage(image), (std::array<int, 4>{2, 3, 1, 1}));
  std::vector<double> block(6);
  populate_maltlab_array(image, block.data(), planCall(KernelOptions()));
  EXPECT_EQ(block, (std::vector<double>{1, 4, 2, 5, 3, 6}));
  // An image without pixels gives four zeros, not the trailing ones of a two-dimensional image.
  EXPECT_EQ(hostDimensionsOfImage(CImg<float>()), (std::array<int, 4>{0, 0, 0, 0}));
}

// Export always gives four dimensions, so 3 x 4 returns as 3 x 4 x 1 x 1, and pages imported as
// channels return in the fourth place. The added ones do not move any element, so the block must
// come back unchanged.
TEST(HostArrayExport, RoundTripsCompletedToFourDimensions) {
  const struct {
    std::vector<int> dims;
    bool vdata;
    std::array<int, 4> back;
  } cases[] = {{{3, 4}, false, {3, 4, 1, 1}},
               {{3, 4, 2}, false, {3, 4, 2, 1}},
               {{3, 4, 2}, true, {3, 4, 1, 2}},
               {{2, 3, 2, 2}, false, {2, 3, 2, 2}}};
  for (const auto& c : cases) {
    std::size_t count = 1;
    for (int d : c.dims) count *= d;
    std::vector<double> block(count);
    // Multiples of one half from -3 to 8.5, which a float holds exactly, so the trip through float
    // loses nothing and the blocks can be compared for equality.
    for (std::size_t i = 0; i < count; ++i) block[i] = 0.5 * i - 3;
    const CImg<float> image = importBlock(6, c.dims, block, c.vdata);
    EXPECT_EQ(hostDimensionsOfImage(image), c.back);
    std::vector<double> back(count);
    populate_maltlab_array(image, back.data(), planCall(KernelOptions()));
    EXPECT_EQ(back, block);
  }
}

}  // namespace
