// The row kernels for CPUs with AVX-512F: 16 pixels per vector and 32
// registers, enough for six rows in flight, so each load serves up to six
// rows of sums. This file alone is built with -mavx512f; it runs only where
// the plan found it.
#include "row_accumulation_impl.h"

#if defined(__AVX512F__)
#include "avx512_intrinsics.h"

namespace {
struct Avx512 : ScalarIntegrality {
  using F = __m512;
  using I = __m512i;
  static constexpr int kWidth = 16;
  static F zero() { return _mm512_setzero_ps(); }
  static F load(const float* p) { return _mm512_loadu_ps(p); }
  static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
  static F one() { return _mm512_set1_ps(1.0f); }
  static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
  static F add(F a, F b) { return _mm512_add_ps(a, b); }
  // a + b * 1 with a single rounding: the plain sum, on the other ports.
  static F addFused(F a, F b) { return _mm512_fmadd_ps(b, _mm512_set1_ps(1.0f), a); }
  static void keepInRegister(F& v) { __asm__("" : "+v"(v)); }
  // A point the value must be in its register at, kept in order.
  static void pin(F& v) { __asm__ volatile("" : "+v"(v)); }
  static I zeroInt() { return _mm512_setzero_si512(); }
  static I loadInt(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
  static I addInt(I a, I b) { return _mm512_add_epi32(a, b); }
  static I subInt(I a, I b) { return _mm512_sub_epi32(a, b); }
  static F toFloat(I v) { return _mm512_cvtepi32_ps(v); }
  static bool integralWithin(const float* p, float limit) {
    const F term = _mm512_sub_ps(_mm512_set1_ps(1.0f), _mm512_loadu_ps(p));
    const F magnitude = _mm512_abs_ps(term);
    const __mmask16 within = _mm512_cmp_ps_mask(magnitude, _mm512_set1_ps(limit), _CMP_LE_OQ);
    const __mmask16 whole = _mm512_cmp_ps_mask(
        _mm512_cvtepi32_ps(_mm512_cvttps_epi32(term)), term, _CMP_EQ_OQ);
    return (within & whole) == 0xFFFF;
  }
};
}  // namespace

// 6 rows x 4 vectors of sums: 24 of the 32 registers, the rest for terms.
// More rows share each load, which matters most where few rows share a
// segment. The disc of 9 runs 12 rows x 2 vectors: all nine of its rows
// then read each loaded vector in the middle of the block.
OSMERIC_DEFINE_ROW_KERNELS_WIDE(avx512, Avx512, 6, 4, 4, 12, 2)

#endif
