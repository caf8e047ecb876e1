// The transposes for CPUs with AVX2: 8 x 8 blocks in ymm registers. This
// file alone is built with -mavx2; it runs only where the plan
// found the set.
#include "transpose_impl.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

// Each import and export loads eight vectors, transposes them in registers and stores eight. The
// strides w and h count elements, not bytes, and a block is read and written whole.
struct Avx2Blocks : CachedBlockParts<Avx2Blocks> {
  static constexpr std::size_t kSize = 8;
  static constexpr std::size_t kTileLines = 64;
  static constexpr std::size_t kImportTileLines = kTileLines;
  static constexpr std::size_t kTileColumns = 32;
  static constexpr std::size_t kBlocksAhead = 2;

  // Transposes in place. The unpacks interleave row pairs and the shuffles join pairs into fours,
  // each 128-bit half on its own: s[0] holds element 0 of rows 0 to 3, then element 4 of the same
  // rows.
  static void transpose(__m256 (&r)[8]) {
    __m256 t[8], s[8];
    for (int i = 0; i < 4; ++i) {
      t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
      t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
      s[4 * i] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
      s[4 * i + 1] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0xEE);
      s[4 * i + 2] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
      s[4 * i + 3] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xEE);
    }
    // 0x20 joins the low halves, giving columns 0 to 3; 0x31 joins the high halves, giving columns
    // 4 to 7.
    for (int i = 0; i < 4; ++i) {
      r[i] = _mm256_permute2f128_ps(s[i], s[i + 4], 0x20);
      r[i + 4] = _mm256_permute2f128_ps(s[i], s[i + 4], 0x31);
    }
  }
  static void storeRows(__m256 (&v)[8], float* rows, std::size_t w) {
    transpose(v);
    for (int i = 0; i < 8; ++i) _mm256_storeu_ps(rows + w * i, v[i]);
  }
  // The flag is unnamed because both instantiations use the same unaligned, cached stores.
  template <bool>
  static void importSingle(const float* columns, std::size_t h, float* rows, std::size_t w) {
    __m256 v[8];
    for (int i = 0; i < 8; ++i) v[i] = _mm256_loadu_ps(columns + h * i);
    storeRows(v, rows, w);
  }
  template <bool>
  static void importDouble(const double* columns, std::size_t h, float* rows, std::size_t w) {
    __m256 v[8];
    // _mm256_set_m128 takes the high half first, hence elements 4 to 7 before 0 to 3.
    for (int i = 0; i < 8; ++i)
      v[i] = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_loadu_pd(columns + h * i + 4)),
                             _mm256_cvtpd_ps(_mm256_loadu_pd(columns + h * i)));
    storeRows(v, rows, w);
  }
  template <bool>
  static void exportDouble(const float* rows, std::size_t w, double* columns, std::size_t h) {
    __m256 v[8];
    for (int i = 0; i < 8; ++i) v[i] = _mm256_loadu_ps(rows + w * i);
    transpose(v);
    // After the transpose v[i] is host column i; its eight floats widen exactly into two vectors
    // of four doubles.
    for (int i = 0; i < 8; ++i) {
      _mm256_storeu_pd(columns + h * i, _mm256_cvtps_pd(_mm256_castps256_ps128(v[i])));
      _mm256_storeu_pd(columns + h * i + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(v[i], 1)));
    }
  }
};

}  // namespace

OSMERIC_DEFINE_TRANSPOSE_KERNELS(avx2, Avx2Blocks)

#endif
