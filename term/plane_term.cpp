#include "plane_term.h"

#include <algorithm>
#include <cstddef>

#include "footprint.h"
#include "footprint_members.h"
#include "image_allocation.h"
#include "mirror_table.h"

CImg<float> planeDiscTerm(const CImg<float>& input, int diameter) {
  requireSupportedDiameter(diameter);
  const int W = input.width(), H = input.height(), D = input.depth(), C = input.spectrum();
  // Without a first slice there is nothing to read: the empty result.
  if (D == 0) return CImg<float>();
  CImg<float> result = allocateImage(W, H, C, 1);
  if (result.is_empty()) return result;

  const std::vector<DiscOffset> members = discMembers(diameter);
  const int reach = std::max(footprintReach(diameter), 0);
  const MirrorTable mirrorX(W, reach), mirrorY(H, reach);
  const std::size_t sliceSize = static_cast<std::size_t>(W) * H;

  float* out = result.data();
  for (int c = 0; c < C; ++c) {
    // The channel stride counts all D slices; only slice 0 is read.
    const float* plane = input.data() + sliceSize * D * c;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        float sum = 0.0f;
        for (const DiscOffset& m : members)
          sum += 1.0f - plane[static_cast<std::size_t>(W) * mirrorY(y + m.dy) + mirrorX(x + m.dx)];
        *out++ = sum;
      }
  }
  return result;
}
