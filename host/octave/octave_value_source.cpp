#include "octave_value_source.h"

#include <algorithm>
#include <climits>
#include <type_traits>


// Octave's headers name the host's class numbers, in the same numbering.
static_assert(mxLOGICAL_CLASS == 3 && mxDOUBLE_CLASS == 6 && mxUINT64_CLASS == 15,
              "the import's class numbers");

namespace {

// The import reads 64-bit integers, say, as long long: Octave's element
// types wrap exactly one such value.
template <typename OctaveElement, typename Element>
constexpr bool kSameLayout =
    sizeof(OctaveElement) == sizeof(Element) && alignof(OctaveElement) == alignof(Element);
static_assert(kSameLayout<octave_int8, signed char> && kSameLayout<octave_uint8, unsigned char> &&
                  kSameLayout<octave_int16, short> && kSameLayout<octave_uint16, unsigned short> &&
                  kSameLayout<octave_int32, int> && kSameLayout<octave_uint32, unsigned int> &&
                  kSameLayout<octave_int64, long long> &&
                  kSameLayout<octave_uint64, unsigned long long> && sizeof(bool) == 1,
              "Octave's elements are read as the import's element types");

// The block of an array that shares the value's elements where Octave has
// them as such; `made` keeps it alive either way.
template <typename Array>
const void* hold(Array array, std::shared_ptr<const void>& made) {
  auto held = std::make_shared<const Array>(std::move(array));
  const void* block = held->data();
  made = std::move(held);
  return block;
}

}  // namespace

int OctaveValueSource::numberOfDimensions() const {
  // More than four dimensions read as five: refused like any of them.
  return std::min<int>(value.ndims(), 5);
}

int OctaveValueSource::classId() const {
  // A sparse array holds its nonzeros only, not one element per position.
  if (value.issparse()) return mxUNKNOWN_CLASS;
  if (value.islogical()) return mxLOGICAL_CLASS;
  if (value.is_double_type()) return mxDOUBLE_CLASS;
  if (value.is_single_type()) return mxSINGLE_CLASS;
  if (value.is_int8_type()) return mxINT8_CLASS;
  if (value.is_uint8_type()) return mxUINT8_CLASS;
  if (value.is_int16_type()) return mxINT16_CLASS;
  if (value.is_uint16_type()) return mxUINT16_CLASS;
  if (value.is_int32_type()) return mxINT32_CLASS;
  if (value.is_uint32_type()) return mxUINT32_CLASS;
  if (value.is_int64_type()) return mxINT64_CLASS;
  if (value.is_uint64_type()) return mxUINT64_CLASS;
  return mxUNKNOWN_CLASS;  // char, cell, struct, function handle, objects
}

std::array<int, 4> OctaveValueSource::dimensions() const {
  const dim_vector dims = value.dims();
  std::array<int, 4> extents{1, 1, 1, 1};
  for (int i = 0; i < std::min<int>(dims.ndims(), 4); ++i) {
    if (dims(i) < 0 || dims(i) > INT_MAX) throw ExtentTooLarge(i, dims(i));
    extents[i] = static_cast<int>(dims(i));
  }
  return extents;
}

const void* OctaveValueSource::elements(int classId) const {
  const bool complex = value.iscomplex();
  switch (classId) {
    case mxLOGICAL_CLASS: return hold(value.bool_array_value(), made);
    case mxDOUBLE_CLASS:
      return complex ? hold(real(value.complex_array_value()), made)
                     : hold(value.array_value(), made);
    case mxSINGLE_CLASS:
      return complex ? hold(real(value.float_complex_array_value()), made)
                     : hold(value.float_array_value(), made);
    case mxINT8_CLASS: return hold(value.int8_array_value(), made);
    case mxUINT8_CLASS: return hold(value.uint8_array_value(), made);
    case mxINT16_CLASS: return hold(value.int16_array_value(), made);
    case mxUINT16_CLASS: return hold(value.uint16_array_value(), made);
    case mxINT32_CLASS: return hold(value.int32_array_value(), made);
    case mxUINT32_CLASS: return hold(value.uint32_array_value(), made);
    case mxINT64_CLASS: return hold(value.int64_array_value(), made);
    case mxUINT64_CLASS: return hold(value.uint64_array_value(), made);
    default: return nullptr;  // refused before the image was made
  }
}
