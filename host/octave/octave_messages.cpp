/*
 * Forms the text of a failed call in fixed-size character arrays, without allocating. The size and
 * byte helpers return their text by value, so it can be passed as a %s argument within the same
 * expression.
 */
#include "octave_messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The identifier is kept as a pointer and must outlive the exception; the message is copied, cut
// to fit.
OctaveCallError::OctaveCallError(const char* identifier, const char* format, ...)
    : identifier_(identifier) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message_, sizeof message_, format, arguments);
  va_end(arguments);
}

namespace {

SizeText joinExtents(const long long* extents, int count) {
  SizeText size{};
  int used = 0;
  // snprintf returns the length it wanted, so `used` can pass the end; without the check the
  // unsigned remainder would wrap.
  for (int i = 0; i < count && used < static_cast<int>(sizeof size.text); ++i)
    used += std::snprintf(size.text + used, sizeof size.text - used, i ? " x %lld" : "%lld",
                          extents[i]);
  return size;
}

}  // namespace

SizeText sizeTextOf(const dim_vector& dims) {
  long long extents[16];
  const int count = dims.ndims() < 16 ? dims.ndims() : 16;
  for (int i = 0; i < count; ++i) extents[i] = dims(i);
  return joinExtents(extents, count);
}

SizeText sizeTextOf(const long long (&extents)[4]) { return joinExtents(extents, 4); }

BytesText bytesTextOf(double bytes) {
  BytesText text{};
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // 245760000 bytes divide twice to 234.375, giving "234.4 MiB"; TiB is the last unit, however
  // large the value.
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  std::snprintf(text.text, sizeof text.text, unit ? "%.1f %s" : "%.0f %s", bytes, units[unit]);
  return text;
}

const char* withoutOsmericPrefix(const char* message) {
  static const char prefix[] = "Osmeric: ";
  return std::strncmp(message, prefix, sizeof prefix - 1) == 0 ? message + sizeof prefix - 1
                                                                : message;
}
