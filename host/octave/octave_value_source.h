#pragma once
// One argument of an Octave call as the import asks for it: the class, the
// dimensions, and only then the element block, read where Octave holds it.
#include <array>
#include <memory>

#include <octave/oct.h>

#include "octave_messages.h"

// Octave's dimensions are 64-bit; the import's extents are 32-bit. An
// extent that does not fit is refused here, never truncated (2^32 + 5 rows
// must not read as 5).
class ExtentTooLarge : public std::exception {
 public:
  ExtentTooLarge(int dimension, long long extent) : dimension(dimension), extent(extent) {}
  const char* what() const noexcept override { return kExtentTooLargeMessage; }
  int dimension;  // 0-based
  long long extent;
};

struct OctaveValueSource {
  const octave_value& value;
  // An array Octave had to make for the elements (of a range, a diagonal
  // matrix, a scalar, or the real part of a complex array), kept until the
  // import has read it.
  mutable std::shared_ptr<const void> made;

  int numberOfDimensions() const;
  int classId() const;
  std::array<int, 4> dimensions() const;
  const void* elements(int classId) const;
};
