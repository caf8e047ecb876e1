// The transposes for CPUs with AVX-512F: 16 x 16 blocks in zmm registers,
// each host column of a block one full vector. This file alone is built
// with -mavx512f; it runs only where the plan found the set.
#include "transpose_impl.h"

#if defined(__AVX512F__)
#include "term/avx512_intrinsics.h"

namespace {

struct Avx512Blocks {
  static constexpr std::size_t kSize = 16;
  static constexpr std::size_t kTileLines = 64;
  static constexpr std::size_t kTileColumns = 64;
  // The import's tiles run the whole band of lines: a tile's host columns
  // are read from top to bottom, each page of them visited once.
  static constexpr std::size_t kImportTileLines = std::size_t{1} << 31;
  static constexpr std::size_t kBlocksAhead = 2;
  // A block's vectors are whole lines: streamed, they need not be read first.
  static constexpr std::size_t kStreamAlign = 64;
  static void endStreaming() { _mm_sfence(); }
  // One line of the stage, past the caches. The stage is
  // aligned to lines where the compiler can align the stack; the load does
  // not rely on it.
  static void streamLine(const double* from, double* to) {
    _mm512_stream_pd(to, _mm512_loadu_pd(from));
  }
  static void streamLine(const float* from, float* to) {
    _mm512_stream_ps(to, _mm512_loadu_ps(from));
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
  // The shifted export's blocks (transpose_staged.h, exportShifted): host
  // columns whose elements all start `head` (1 to 7) elements before a
  // line. Each column's next eight doubles and the eight before them make
  // the line that ends `head` elements into the eight: one permutation, one
  // streamed store. `first` and `last` hold, per column of the band, its
  // first eight doubles and the eight last made.
  static __m512i lineShift(unsigned head) {
    // Lanes head .. head + 7 of the pair (earlier, later).
    return _mm512_add_epi64(_mm512_set1_epi64(head), _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7));
  }
  static __m512d lineAcross(const double* earlier, const double* later, unsigned head) {
    return _mm512_permutex2var_pd(_mm512_load_pd(earlier), lineShift(head),
                                  _mm512_load_pd(later));
  }
  // Lines y .. y + 15 of 16 image columns into the band `run` of 16 host
  // columns; the block at ya <= y: y is past the end when h % 16 is 8, and
  // the lines before y are already made.
  static void exportShiftedBlock(const float* rows, std::size_t w, double* run, std::size_t h,
                                 std::size_t y, std::size_t ya, unsigned head,
                                 double (*first)[8], double (*last)[8]) {
    __m512 v[16];
    for (int i = 0; i < 16; ++i) v[i] = _mm512_loadu_ps(rows + w * i);
    transpose(v);
    const __m512i shift = lineShift(head);
    for (std::size_t i = 0; i < 16; ++i) {
      double* const column = run + h * i + head;
      const __m512d lo = _mm512_cvtps_pd(_mm512_castps512_ps256(v[i]));
      const __m512d hi = _mm512_cvtps_pd(
          _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v[i]), 1)));
      if (y == 0)
        _mm512_store_pd(first[i], lo);
      else if (ya == y)
        _mm512_stream_pd(column + y - 8,
                         _mm512_permutex2var_pd(_mm512_load_pd(last[i]), shift, lo));
      _mm512_stream_pd(column + ya, _mm512_permutex2var_pd(lo, shift, hi));
      _mm512_store_pd(last[i], hi);
    }
  }
  // The lines across the 15 column boundaries inside a finished band.
  static void closeShiftedBand(double* run, std::size_t h, unsigned head,
                               const double (*first)[8], const double (*last)[8]) {
    for (std::size_t i = 1; i < 16; ++i)
      _mm512_stream_pd(run + h * i - 8 + head, lineAcross(last[i - 1], first[i], head));
  }
  // A band's first line: across from the band before it when that one's
  // last elements are given, otherwise (the run's first line, or a band that
  // overlaps the one before it) its own elements alone, through the caches.
  static void openShiftedBand(double* run, unsigned head, const double* previousLast,
                              const double* first) {
    if (previousLast)
      _mm512_stream_pd(run - 8 + head, lineAcross(previousLast, first, head));
    else
      _mm512_mask_storeu_pd(run, static_cast<__mmask8>((1u << head) - 1), _mm512_load_pd(first));
  }
  // The run's last line: the last elements of its last column.
  static void endShiftedColumns(double* end, unsigned head, const double* last) {
    _mm512_mask_storeu_pd(end - 8, static_cast<__mmask8>(0xFFu << head), _mm512_load_pd(last));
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
