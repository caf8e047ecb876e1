// The transposes every machine runs: 4 x 4 blocks in SSE2 registers where
// the build has SSE2 (every x86-64 build, and the 32-bit Windows one), in
// NEON registers on arm64 (transpose_neon.h), one element at a time elsewhere.
#include "transpose_impl.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

namespace {

// Both values of the template flag give the same code here: the loads and stores take any address
// and go through the caches. The inherited kStreamAlign of 0 makes mayStream false, so the <true>
// copies are named in the kernel table but not run.
struct Sse2Blocks : CachedBlockParts<Sse2Blocks> {
  static constexpr std::size_t kSize = 4;
  static constexpr std::size_t kTileLines = 32;
  static constexpr std::size_t kImportTileLines = kTileLines;
  static constexpr std::size_t kTileColumns = 32;
  // The first two blocks of a walk are copied without a prefetch: copying the block at y = 0 asks
  // for the one at y = 8.
  static constexpr std::size_t kBlocksAhead = 2;

  // Takes host columns in v and overwrites them with image lines. Element 1 of column 2 goes to
  // rows[2 + w].
  static void storeRows(__m128 (&v)[4], float* rows, std::size_t w) {
    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(rows + w * i, v[i]);
  }
  template <bool>
  static void importSingle(const float* columns, std::size_t h, float* rows, std::size_t w) {
    __m128 v[4];
    for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_ps(columns + h * i);
    storeRows(v, rows, w);
  }
  template <bool>
  static void importDouble(const double* columns, std::size_t h, float* rows, std::size_t w) {
    __m128 v[4];
    // Each conversion fills only the low two floats of its register, so two halves are joined to
    // make one column of four.
    for (int i = 0; i < 4; ++i)
      v[i] = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(columns + h * i)),
                           _mm_cvtpd_ps(_mm_loadu_pd(columns + h * i + 2)));
    storeRows(v, rows, w);
  }
  template <bool>
  static void exportDouble(const float* rows, std::size_t w, double* columns, std::size_t h) {
    __m128 v[4];
    for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_ps(rows + w * i);
    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    for (int i = 0; i < 4; ++i) {
      _mm_storeu_pd(columns + h * i, _mm_cvtps_pd(v[i]));
      // The widening reads the low two floats only, so elements 2 and 3 are moved down first.
      _mm_storeu_pd(columns + h * i + 2, _mm_cvtps_pd(_mm_movehl_ps(v[i], v[i])));
    }
  }
};

}  // namespace

OSMERIC_DEFINE_TRANSPOSE_KERNELS(baseline, Sse2Blocks)

#elif defined(__aarch64__) || defined(_M_ARM64)
#include "term/transpose_neon.h"

#else

namespace {

// With a side of 1 the grid covers the whole band: no edge blocks remain, and the strides go
// unused.
struct ScalarBlocks : CachedBlockParts<ScalarBlocks> {
  static constexpr std::size_t kSize = 1;
  static constexpr std::size_t kTileLines = 32;
  static constexpr std::size_t kImportTileLines = kTileLines;
  static constexpr std::size_t kTileColumns = 32;
  static constexpr std::size_t kBlocksAhead = 0;
  template <bool>
  static void importSingle(const float* columns, std::size_t, float* rows, std::size_t) {
    *rows = *columns;
  }
  template <bool>
  static void importDouble(const double* columns, std::size_t, float* rows, std::size_t) {
    *rows = static_cast<float>(*columns);
  }
  template <bool>
  static void exportDouble(const float* rows, std::size_t, double* columns, std::size_t) {
    *columns = *rows;
  }
};

}  // namespace

OSMERIC_DEFINE_TRANSPOSE_KERNELS(baseline, ScalarBlocks)

#endif
