// The row kernels every machine runs: SSE2 wherever the compiler targets it
// (every x86-64, and the 32-bit build with -msse2), NEON on every arm64
// (row_accumulation_neon.h), plain scalar code elsewhere.
#include "row_accumulation_impl.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>

namespace {
struct Sse2 : ScalarIntegrality {
  using F = __m128;
  using I = __m128i;
  static constexpr int kWidth = 4;
  static F zero() { return _mm_setzero_ps(); }
  static F load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, F v) { _mm_storeu_ps(p, v); }
  static F one() { return _mm_set1_ps(1.0f); }
  static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F add(F a, F b) { return _mm_add_ps(a, b); }
  // SSE2 has no fused multiply-add, so both halves of addTerms' split use the plain addition, with
  // the same rounding.
  static F addFused(F a, F b) { return _mm_add_ps(a, b); }
  static void keepInRegister(F& v) {
#if defined(__GNUC__)
    // The empty asm claims to read and change v, so a loaded term stays one register value instead
    // of being loaded again for each row's add.
    __asm__("" : "+x"(v));
#else
    (void)v;
#endif
  }
  // A point the value must be in its register at, kept in order.
  static void pin(F& v) {
#if defined(__GNUC__)
    __asm__ volatile("" : "+x"(v));
#else
    (void)v;
#endif
  }
  static I zeroInt() { return _mm_setzero_si128(); }
  static I loadInt(const std::uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static I addInt(I a, I b) { return _mm_add_epi32(a, b); }
  static I subInt(I a, I b) { return _mm_sub_epi32(a, b); }
  // Reads the wrapped 32-bit sum as signed: 0xFFFFFFFF becomes -1.
  static F toFloat(I v) { return _mm_cvtepi32_ps(v); }
  static bool integralWithin(const float* p, float limit) {
    const F term = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_loadu_ps(p));
    const F magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), term);
    // An ordered compare: a NaN term gives false and fails the test.
    const F within = _mm_cmple_ps(magnitude, _mm_set1_ps(limit));
    // Truncation must give the term back: value -1.5 has term 2.5, which truncates to 2 and fails.
    const F whole = _mm_cmpeq_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(term)), term);
    return _mm_movemask_ps(_mm_and_ps(within, whole)) == 0xF;
  }
};
}  // namespace

#if defined(__x86_64__) || defined(_M_X64)
// 2 rows x 4 vectors of sums: 8 of the 16 registers, the rest for terms.
OSMERIC_DEFINE_ROW_KERNELS(baseline, Sse2, 2, 4, 4)
#else
// 32-bit code has only 8 registers, and SSE2 adds take unaligned terms
// only from a register: 2 rows x 3 vectors of sums, 2 x 2 in the integer
// path.
OSMERIC_DEFINE_ROW_KERNELS(baseline, Sse2, 2, 3, 2)
#endif

#elif defined(__aarch64__) || defined(_M_ARM64)
#include "term/row_accumulation_neon.h"

#else

namespace {
struct Scalar : ScalarIntegrality {
  using F = float;
  using I = std::uint32_t;
  static constexpr int kWidth = 1;
  static F zero() { return 0.0f; }
  static F load(const float* p) { return *p; }
  static void store(float* p, F v) { *p = v; }
  static F one() { return 1.0f; }
  static F sub(F a, F b) { return a - b; }
  static F add(F a, F b) { return a + b; }
  // Must round as add does, since addTerms picks between them by the sum's position.
  static F addFused(F a, F b) { return a + b; }
  static void keepInRegister(F&) {}
  static void pin(F&) {}
  static I zeroInt() { return 0; }
  static I loadInt(const std::uint32_t* p) { return *p; }
  static I addInt(I a, I b) { return a + b; }
  static I subInt(I a, I b) { return a - b; }
  // Through int32_t so that a wrapped difference regains its sign: 2 - 5 is 4294967293 unsigned,
  // then -3.
  static F toFloat(I v) { return static_cast<float>(static_cast<std::int32_t>(v)); }
  static bool integralWithin(const float* p, float limit) { return integralWithinOne(*p, limit); }
};
}  // namespace

OSMERIC_DEFINE_ROW_KERNELS(baseline, Scalar, 2, 4, 4)

#endif
