#include "term_messages.h"

#include "cimg_config.h"

void raiseDiameterTooLarge(int diameter, int largest) {
  throw CImgArgumentException("Osmeric: diameter %d is above the largest supported diameter %d.",
                              diameter, largest);
}

void raiseImageAllocationFailure(unsigned width, unsigned height, unsigned depth,
                                 unsigned spectrum) {
  // The image is reset to the empty one before the library reports it.
  throw CImgInstanceException(
      "[instance(%u,%u,%u,%u,%p,%sshared)] CImg<%s>::CImg() : Failed to allocate memory for "
      "image (%u,%u,%u,%u).",
      0u, 0u, 0u, 0u, static_cast<void*>(nullptr), "non-", "float", width, height, depth,
      spectrum);
}
