// The row kernels for CPUs with AVX2 and FMA. This file alone is built with
// -mavx2 -mfma; it runs only where the plan found both.
#include "row_accumulation_impl.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

namespace {
struct Avx2 : ScalarIntegrality {
  using F = __m256;
  using I = __m256i;
  static constexpr int kWidth = 8;
  static F zero() { return _mm256_setzero_ps(); }
  static F load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
  static F one() { return _mm256_set1_ps(1.0f); }
  static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  // a + b * 1 with a single rounding: the plain sum, on the other ports.
  static F addFused(F a, F b) { return _mm256_fmadd_ps(b, _mm256_set1_ps(1.0f), a); }
  static void keepInRegister(F& v) { __asm__("" : "+x"(v)); }
  // A point the value must be in its register at, kept in order.
  static void pin(F& v) { __asm__ volatile("" : "+x"(v)); }
  static I zeroInt() { return _mm256_setzero_si256(); }
  static I loadInt(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static I addInt(I a, I b) { return _mm256_add_epi32(a, b); }
  static I subInt(I a, I b) { return _mm256_sub_epi32(a, b); }
  static F toFloat(I v) { return _mm256_cvtepi32_ps(v); }
  static bool integralWithin(const float* p, float limit) {
    const F term = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_loadu_ps(p));
    const F magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), term);
    const F within = _mm256_cmp_ps(magnitude, _mm256_set1_ps(limit), _CMP_LE_OQ);
    const F whole =
        _mm256_cmp_ps(_mm256_cvtepi32_ps(_mm256_cvttps_epi32(term)), term, _CMP_EQ_OQ);
    return _mm256_movemask_ps(_mm256_and_ps(within, whole)) == 0xFF;
  }
};
}  // namespace

#if defined(__x86_64__) || defined(_M_X64)
// 2 rows x 6 vectors of sums: 12 of the 16 registers, the rest for terms.
OSMERIC_DEFINE_ROW_KERNELS(avx2, Avx2, 2, 6, 4)
#else
// 32-bit code has only 8 registers, where 12 sums would live on the stack:
// 2 rows x 3 vectors of sums, and 2 x 2 in the integer path.
OSMERIC_DEFINE_ROW_KERNELS(avx2, Avx2, 2, 3, 2)
#endif

#endif
