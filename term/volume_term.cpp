#include "volume_term.h"

#include <algorithm>
#include <cstddef>

#include "footprint.h"
#include "footprint_members.h"
#include "image_allocation.h"
#include "mirror_table.h"

CImg<float> volumeBallTerm(const CImg<float>& input, int diameter) {
  requireSupportedDiameter(diameter);
  const int W = input.width(), H = input.height(), D = input.depth(), C = input.spectrum();
  CImg<float> result = allocateImage(W, H, D, C);
  if (result.is_empty()) return result;

  const std::vector<BallOffset> members = ballMembers(diameter);
  const int reach = std::max(footprintReach(diameter), 0);
  const MirrorTable mirrorX(W, reach), mirrorY(H, reach), mirrorZ(D, reach);
  const std::size_t sliceSize = static_cast<std::size_t>(W) * H;

  float* out = result.data();
  for (int c = 0; c < C; ++c) {
    const float* channel = input.data() + sliceSize * D * c;
    for (int z = 0; z < D; ++z)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          float sum = 0.0f;
          for (const BallOffset& m : members) {
            const std::size_t at = sliceSize * mirrorZ(z + m.dz) +
                                   static_cast<std::size_t>(W) * mirrorY(y + m.dy) +
                                   mirrorX(x + m.dx);
            sum += 1.0f - channel[at];
          }
          *out++ = sum;
        }
  }
  return result;
}
