/*
 * Sums 1 - v over the offsets that inFootprint accepts, for each output element, as a plain model
 * to compare kernels with. The volume function scans dz, dy, dx within a channel and keeps the
 * image's extents; the plane function scans dy, dx on slice 0 alone. Sums are in single precision,
 * so the loop order is part of the result and must not change.
 */
#pragma once
// The terms exactly as defined, candidate by candidate, with mirrorIndex at
// every read: slow and obviously right, the oracle for the shipped kernels.
#include <cstddef>

#include "term/cimg_config.h"
#include "term/footprint.h"

inline CImg<float> referenceVolumeBallTerm(const CImg<float>& I, int g) {
  const int W = I.width(), H = I.height(), D = I.depth(), C = I.spectrum();
  // Widened before multiplying, so the product is not formed in int; any zero extent gives an
  // empty image.
  if (static_cast<std::size_t>(W) * H * D * C == 0) return CImg<float>();
  CImg<float> R(W, H, D, C);
  const OffsetRange r = footprintBounds(g);
  for (int c = 0; c < C; ++c)
    for (int z = 0; z < D; ++z)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          float sum = 0.0f;
          for (int dz = r.lo; dz < r.hi; ++dz)
            for (int dy = r.lo; dy < r.hi; ++dy)
              for (int dx = r.lo; dx < r.hi; ++dx) {
                if (!inFootprint(dx * dx + dy * dy + dz * dz, g)) continue;
                const float v = I(mirrorIndex(x + dx, W), mirrorIndex(y + dy, H),
                                  mirrorIndex(z + dz, D), c);
                sum += 1.0f - v;
              }
          R(x, y, z, c) = sum;
        }
  return R;
}

inline CImg<float> referencePlaneDiscTerm(const CImg<float>& I, int g) {
  const int W = I.width(), H = I.height(), D = I.depth(), C = I.spectrum();
  if (static_cast<std::size_t>(W) * H * C == 0 || D == 0) return CImg<float>();
  // Channels move to the depth axis, leaving a spectrum of 1, hence R(x, y, c, 0) below.
  CImg<float> R(W, H, C, 1);
  const OffsetRange r = footprintBounds(g);
  for (int c = 0; c < C; ++c)
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        float sum = 0.0f;
        for (int dy = r.lo; dy < r.hi; ++dy)
          for (int dx = r.lo; dx < r.hi; ++dx) {
            if (!inFootprint(dx * dx + dy * dy, g)) continue;
            sum += 1.0f - I(mirrorIndex(x + dx, W), mirrorIndex(y + dy, H), 0, c);
          }
        R(x, y, c, 0) = sum;
      }
  return R;
}
