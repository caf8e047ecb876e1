#pragma once
// The row kernels' vector operations on arm64: NEON (AdvSIMD), part of every
// arm64 processor, so the baseline there with no run-time check. Included by
// row_accumulation_baseline.cpp alone. Each lane adds as the scalar code
// does, in the same order: no fused multiply-add, no pairwise reduction.
#include <arm_neon.h>

namespace {
struct Neon : ScalarIntegrality {
  using F = float32x4_t;
  using I = uint32x4_t;
  static constexpr int kWidth = 4;
  static F zero() { return vdupq_n_f32(0.0f); }
  static F load(const float* p) { return vld1q_f32(p); }
  static void store(float* p, F v) { vst1q_f32(p, v); }
  static F one() { return vdupq_n_f32(1.0f); }
  static F sub(F a, F b) { return vsubq_f32(a, b); }
  static F add(F a, F b) { return vaddq_f32(a, b); }
  static F addFused(F a, F b) { return vaddq_f32(a, b); }
  static void keepInRegister(F& v) { __asm__("" : "+w"(v)); }
  // A point the value must be in its register at, kept in order.
  static void pin(F& v) { __asm__ volatile("" : "+w"(v)); }
  static I zeroInt() { return vdupq_n_u32(0); }
  static I loadInt(const std::uint32_t* p) { return vld1q_u32(p); }
  static I addInt(I a, I b) { return vaddq_u32(a, b); }
  static I subInt(I a, I b) { return vsubq_u32(a, b); }
  static F toFloat(I v) { return vcvtq_f32_s32(vreinterpretq_s32_u32(v)); }
  // Each lane as integralWithinOne decides it: within the limit (which NaN
  // is not), and whole.
  static bool integralWithin(const float* p, float limit) {
    const F term = vsubq_f32(vdupq_n_f32(1.0f), vld1q_f32(p));
    const uint32x4_t within = vcleq_f32(vabsq_f32(term), vdupq_n_f32(limit));
    const uint32x4_t whole = vceqq_f32(vcvtq_f32_s32(vcvtq_s32_f32(term)), term);
    return vminvq_u32(vandq_u32(within, whole)) == 0xFFFFFFFFu;
  }
};
}  // namespace

// 2 rows x 4 vectors of sums, as on x86-64: 8 of the 32 registers.
OSMERIC_DEFINE_ROW_KERNELS(baseline, Neon, 2, 4, 4)
