// The transposes for CPUs with AVX-512F: 16 x 16 blocks in zmm registers,
// each host column of a block one full vector. This file alone is built
// with -mavx512f; it runs only where transpose_dispatch found the set.
#include "transpose_impl.h"

#if defined(__AVX512F__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 warns inside its own avx512fintrin.h about the undefined source of
// unmasked conversions.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

namespace {

struct Avx512Blocks {
  static constexpr std::size_t kSize = 16;
  static constexpr std::size_t kTileLines = 64;
  static constexpr std::size_t kTileColumns = 64;
  static constexpr std::size_t kBlocksAhead = 2;
  // A block's vectors are whole lines: streamed, they need not be read first.
  static constexpr std::size_t kStreamAlign = 64;
  static void endStreaming() { _mm_sfence(); }
  // One line of doubles from the stage, past the caches. The stage is
  // aligned to lines where the compiler can align the stack; the load does
  // not rely on it.
  static void streamLine(const double* from, double* to) {
    _mm512_stream_pd(to, _mm512_loadu_pd(from));
  }

  template <bool kStream>
  static void store(float* p, __m512 v) {
    if constexpr (kStream)
      _mm512_stream_ps(p, v);
    else
      _mm512_storeu_ps(p, v);
  }
  template <bool kStream>
  static void store(double* p, __m512d v) {
    if constexpr (kStream)
      _mm512_stream_pd(p, v);
    else
      _mm512_storeu_pd(p, v);
  }

  static void transpose(__m512 (&r)[16]) {
    __m512 t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm512_unpacklo_ps(r[2 * i], r[2 * i + 1]);
      t[2 * i + 1] = _mm512_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 4; ++i) {
      r[4 * i] = _mm512_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
      r[4 * i + 1] = _mm512_shuffle_ps(t[4 * i], t[4 * i + 2], 0xEE);
      r[4 * i + 2] = _mm512_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
      r[4 * i + 3] = _mm512_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xEE);
    }
    for (int i = 0; i < 4; ++i) {
      t[i] = _mm512_shuffle_f32x4(r[i], r[i + 4], 0x88);
      t[i + 4] = _mm512_shuffle_f32x4(r[i], r[i + 4], 0xDD);
      t[i + 8] = _mm512_shuffle_f32x4(r[i + 8], r[i + 12], 0x88);
      t[i + 12] = _mm512_shuffle_f32x4(r[i + 8], r[i + 12], 0xDD);
    }
    for (int i = 0; i < 8; ++i) {
      r[i] = _mm512_shuffle_f32x4(t[i], t[i + 8], 0x88);
      r[i + 8] = _mm512_shuffle_f32x4(t[i], t[i + 8], 0xDD);
    }
  }
  static __mmask16 lanes(unsigned first, unsigned end) {
    return static_cast<__mmask16>((0xFFFFu >> (16 - end)) & (0xFFFFu << first));
  }
  // Image lines part.y0 .. part.y1 - 1 of the block, columns part.x0 ..
  // part.x1 - 1, the rest of the block untouched.
  static void storePart(__m512 (&v)[16], float* rows, std::size_t w, BlockPart part) {
    transpose(v);
    const __mmask16 mask = lanes(part.x0, part.x1);
    for (unsigned i = part.y0; i < part.y1; ++i) _mm512_mask_storeu_ps(rows + w * i, mask, v[i]);
  }
  static void importSinglePart(const float* columns, std::size_t h, float* rows, std::size_t w,
                               BlockPart part) {
    __m512 v[16];
    for (int i = 0; i < 16; ++i) v[i] = _mm512_loadu_ps(columns + h * i);
    storePart(v, rows, w, part);
  }
  static void importDoublePart(const double* columns, std::size_t h, float* rows, std::size_t w,
                               BlockPart part) {
    __m512 v[16];
    for (int i = 0; i < 16; ++i) v[i] = loadColumn(columns + h * i);
    storePart(v, rows, w, part);
  }
  static void exportDoublePart(const float* rows, std::size_t w, double* columns, std::size_t h,
                               BlockPart part) {
    __m512 v[16];
    for (int i = 0; i < 16; ++i) v[i] = _mm512_loadu_ps(rows + w * i);
    transpose(v);
    const __mmask16 mask = lanes(part.y0, part.y1);
    for (unsigned i = part.x0; i < part.x1; ++i) {
      const __m256 high = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v[i]), 1));
      _mm512_mask_storeu_pd(columns + h * i, static_cast<__mmask8>(mask),
                            _mm512_cvtps_pd(_mm512_castps512_ps256(v[i])));
      _mm512_mask_storeu_pd(columns + h * i + 8, static_cast<__mmask8>(mask >> 8),
                            _mm512_cvtps_pd(high));
    }
  }
  // Sixteen host doubles as sixteen floats.
  static __m512 loadColumn(const double* column) {
    const __m256 low = _mm512_cvtpd_ps(_mm512_loadu_pd(column));
    const __m256 high = _mm512_cvtpd_ps(_mm512_loadu_pd(column + 8));
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)),
                                               _mm256_castps_pd(high), 1));
  }

  template <bool kStream>
  static void storeRows(__m512 (&v)[16], float* rows, std::size_t w) {
    transpose(v);
    for (int i = 0; i < 16; ++i) store<kStream>(rows + w * i, v[i]);
  }
  template <bool kStream>
  static void importSingle(const float* columns, std::size_t h, float* rows, std::size_t w) {
    __m512 v[16];
    for (int i = 0; i < 16; ++i) v[i] = _mm512_loadu_ps(columns + h * i);
    storeRows<kStream>(v, rows, w);
  }
  template <bool kStream>
  static void importDouble(const double* columns, std::size_t h, float* rows, std::size_t w) {
    __m512 v[16];
    for (int i = 0; i < 16; ++i) v[i] = loadColumn(columns + h * i);
    storeRows<kStream>(v, rows, w);
  }
  template <bool kStream>
  static void exportDouble(const float* rows, std::size_t w, double* columns, std::size_t h) {
    __m512 v[16];
    for (int i = 0; i < 16; ++i) v[i] = _mm512_loadu_ps(rows + w * i);
    transpose(v);
    for (int i = 0; i < 16; ++i) {
      const __m256 high = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v[i]), 1));
      store<kStream>(columns + h * i, _mm512_cvtps_pd(_mm512_castps512_ps256(v[i])));
      store<kStream>(columns + h * i + 8, _mm512_cvtps_pd(high));
    }
  }
};

}  // namespace

OSMERIC_DEFINE_TRANSPOSE_KERNELS(avx512, Avx512Blocks)

#endif
