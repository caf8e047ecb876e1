/*
 * Raises the shared refusals as CImgArgumentException, so neither function returns to its caller.
 */
#include "host_messages.h"

#include "term/cimg_config.h"

void refuseOsmericCall() { throw CImgArgumentException("%s", kOsmericUsageMessage); }

void refuseImportExtents(unsigned width, unsigned height, unsigned depth, unsigned spectrum,
                         std::uint64_t maxElements, std::uint64_t maxExtent) {
  // std::uint64_t can be unsigned long, so both limits are cast to the exact type %llu reads.
  throw CImgArgumentException(
      "Osmeric: an image of extents (%u,%u,%u,%u) is refused: its element count reaches the "
      "limit of %llu elements, or one extent reaches %llu.",
      width, height, depth, spectrum, static_cast<unsigned long long>(maxElements),
      static_cast<unsigned long long>(maxExtent));
}
