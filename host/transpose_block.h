#pragma once
// 4 x 4 blocks of the host/image transposes in SSE2 registers, for the
// classes that matter for speed: single and double in, double out. Every
// value is converted exactly as the scalar copy converts it.
#include <cstddef>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OSMERIC_TRANSPOSE_BLOCKS 1

// Four host columns of four rows, as four float vectors indexed by column.
inline void loadColumns4(const float* columns, std::size_t h, __m128 (&v)[4]) {
  for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_ps(columns + h * i);
}
inline void loadColumns4(const double* columns, std::size_t h, __m128 (&v)[4]) {
  for (int i = 0; i < 4; ++i)
    v[i] = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(columns + h * i)),
                         _mm_cvtpd_ps(_mm_loadu_pd(columns + h * i + 2)));
}

// rows[x + w * y] = columns[y + h * x] for x, y in 0 .. 3.
template <typename T>
inline void importBlock4(const T* columns, std::size_t h, float* rows, std::size_t w) {
  __m128 v[4];
  loadColumns4(columns, h, v);
  _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(rows + w * i, v[i]);
}

// columns[y + h * x] = rows[x + w * y] for x, y in 0 .. 3, widened to double.
inline void exportBlock4(const float* rows, std::size_t w, double* columns, std::size_t h) {
  __m128 v[4];
  for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_ps(rows + w * i);
  _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_pd(columns + h * i, _mm_cvtps_pd(v[i]));
    _mm_storeu_pd(columns + h * i + 2, _mm_cvtps_pd(_mm_movehl_ps(v[i], v[i])));
  }
}
#else
#define OSMERIC_TRANSPOSE_BLOCKS 0
#endif

template <typename T>
constexpr bool kImportsByBlocks =
    OSMERIC_TRANSPOSE_BLOCKS && (std::is_same_v<T, float> || std::is_same_v<T, double>);
template <typename T>
constexpr bool kExportsByBlocks = OSMERIC_TRANSPOSE_BLOCKS && std::is_same_v<T, double>;
