#pragma once
// The transposes on arm64: 4 x 4 blocks in NEON registers, the baseline
// there (every arm64 processor has NEON). Included by transpose_baseline.cpp
// alone. Conversions round to nearest, as the scalar ones do.
#include <arm_neon.h>

namespace {

struct NeonBlocks : CachedBlockParts<NeonBlocks> {
  static constexpr std::size_t kSize = 4;
  static constexpr std::size_t kTileLines = 32;
  static constexpr std::size_t kImportTileLines = kTileLines;
  static constexpr std::size_t kTileColumns = 32;
  static constexpr std::size_t kBlocksAhead = 2;

  // Lines a b c d of four become lines of their first, second, third and
  // fourth elements.
  static void transpose4(float32x4_t (&v)[4]) {
    const float32x4x2_t ab = vtrnq_f32(v[0], v[1]);  // a0 b0 a2 b2 | a1 b1 a3 b3
    const float32x4x2_t cd = vtrnq_f32(v[2], v[3]);
    v[0] = vcombine_f32(vget_low_f32(ab.val[0]), vget_low_f32(cd.val[0]));
    v[1] = vcombine_f32(vget_low_f32(ab.val[1]), vget_low_f32(cd.val[1]));
    v[2] = vcombine_f32(vget_high_f32(ab.val[0]), vget_high_f32(cd.val[0]));
    v[3] = vcombine_f32(vget_high_f32(ab.val[1]), vget_high_f32(cd.val[1]));
  }
  static void storeRows(float32x4_t (&v)[4], float* rows, std::size_t w) {
    transpose4(v);
    for (int i = 0; i < 4; ++i) vst1q_f32(rows + w * i, v[i]);
  }
  template <bool>
  static void importSingle(const float* columns, std::size_t h, float* rows, std::size_t w) {
    float32x4_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = vld1q_f32(columns + h * i);
    storeRows(v, rows, w);
  }
  template <bool>
  static void importDouble(const double* columns, std::size_t h, float* rows, std::size_t w) {
    float32x4_t v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = vcombine_f32(vcvt_f32_f64(vld1q_f64(columns + h * i)),
                          vcvt_f32_f64(vld1q_f64(columns + h * i + 2)));
    storeRows(v, rows, w);
  }
  template <bool>
  static void exportDouble(const float* rows, std::size_t w, double* columns, std::size_t h) {
    float32x4_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = vld1q_f32(rows + w * i);
    transpose4(v);
    for (int i = 0; i < 4; ++i) {
      vst1q_f64(columns + h * i, vcvt_f64_f32(vget_low_f32(v[i])));
      vst1q_f64(columns + h * i + 2, vcvt_high_f64_f32(v[i]));
    }
  }
};

}  // namespace

OSMERIC_DEFINE_TRANSPOSE_KERNELS(baseline, NeonBlocks)
