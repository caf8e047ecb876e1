// The tiled host/image transposes against the element formula, on shapes
// around the tile and block sizes, for the classes with a block path and one
// without.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/host_array.h"

namespace {

struct Extents {
  int rows, columns, pages;
};

template <typename T>
void expectImportAndExportMatch(const Extents& e) {
  const std::size_t count = std::size_t(e.rows) * e.columns * e.pages;
  std::vector<T> block(count);
  for (std::size_t i = 0; i < count; ++i) block[i] = static_cast<T>((i * 37 + 11) % 251) / T(2);
  const int dims[] = {e.rows, e.columns, e.pages};
  const HostArrayView view{sizeof(T) == 8 ? 6 : sizeof(T) == 4 ? 7 : 11, 3, dims, block.data()};
  const CImg<float> image = makeImageFromView(view, false);
  ASSERT_EQ(image.width(), e.columns);
  ASSERT_EQ(image.height(), e.rows);
  for (int p = 0; p < e.pages; ++p)
    for (int c = 0; c < e.columns; ++c)
      for (int r = 0; r < e.rows; ++r)
        ASSERT_EQ(image(c, r, p), static_cast<float>(block[r + e.rows * (c + e.columns * p)]))
            << r << ", " << c << ", " << p;

  std::vector<double> back(count, -1.0);
  populate_maltlab_array(image, back.data());
  for (std::size_t i = 0; i < count; ++i)
    ASSERT_EQ(back[i], static_cast<double>(static_cast<float>(block[i]))) << i;
}

TEST(HostTranspose, MovesEveryElementToItsPlace) {
  const Extents shapes[] = {{1, 1, 1},   {1, 7, 2},   {5, 1, 1},   {4, 4, 1},   {3, 5, 2},
                            {16, 16, 1}, {17, 33, 2}, {32, 64, 1}, {37, 70, 3}, {64, 36, 1}};
  for (const Extents& e : shapes) {
    SCOPED_TRACE(std::to_string(e.rows) + "x" + std::to_string(e.columns) + "x" +
                 std::to_string(e.pages));
    expectImportAndExportMatch<float>(e);
    expectImportAndExportMatch<double>(e);
    expectImportAndExportMatch<unsigned short>(e);
  }
}

}  // namespace
