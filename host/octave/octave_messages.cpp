/*
 * Turns a failure of an Octave call into an exception that carries an error identifier and a
 * finished text; the builders return it by value and leave the throwing to their caller. Sizes and
 * byte counts are first formatted into small fixed-size structs, and the exception's constructor
 * copies their text into its own buffer. Those structs are temporaries that last until the end of
 * the return statement, so their pointers are still valid while the message is formatted.
 */
#include "octave_messages.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/host_array.h"
#include "host/host_messages.h"

// Keeps only the pointer to the identifier, so that string must outlive the error, as the literals
// passed here do.
OctaveCallError::OctaveCallError(const char* identifier, const char* format, ...)
    : identifier_(identifier) {
  va_list arguments;
  va_start(arguments, format);
  // A text longer than the buffer is cut, and still terminated.
  std::vsnprintf(message_, sizeof message_, format, arguments);
  va_end(arguments);
}

namespace {

// "512 x 400 x 300"
struct SizeText {
  char text[160];
};

SizeText joinExtents(const long long* extents, int count) {
  SizeText size{};
  int used = 0;
  // snprintf returns the length it wanted, not what it wrote, so after a cut `used` can lie past
  // the buffer's end; the test ends the loop before the unsigned remaining size would wrap.
  for (int i = 0; i < count && used < static_cast<int>(sizeof size.text); ++i)
    used += std::snprintf(size.text + used, sizeof size.text - used, i ? " x %lld" : "%lld",
                          extents[i]);
  return size;
}

// Of an Octave value as size() shows it.
SizeText sizeTextOf(const dim_vector& dims) {
  long long extents[16];
  // The local array holds 16 extents; further dimensions are left out of the text.
  const int count = dims.ndims() < 16 ? dims.ndims() : 16;
  for (int i = 0; i < count; ++i) extents[i] = dims(i);
  return joinExtents(extents, count);
}

SizeText sizeTextOf(const long long (&extents)[4]) { return joinExtents(extents, 4); }

// Multiplies from left to right in double: four extents near 2^31 have a product near 2^124, far
// past 64 bits.
double countOf(const long long (&extents)[4]) {
  return static_cast<double>(extents[0]) * extents[1] * extents[2] * extents[3];
}

// "234.4 MiB"
struct BytesText {
  char text[48];
};

// 512 x 400 x 300 singles take 245760000 bytes; two divisions by 1024 give 234.375, printed as
// "234.4 MiB". TiB is the last unit, so larger counts stay in it.
BytesText bytesTextOf(double bytes) {
  BytesText text{};
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  std::snprintf(text.text, sizeof text.text, unit ? "%.1f %s" : "%.0f %s", bytes, units[unit]);
  return text;
}

// A message of the image library or of the plug-in without its own
// "Osmeric: ", which the Octave message carries once.
const char* withoutOsmericPrefix(const char* message) {
  // The result points into the given message, so it lives no longer than that message does.
  static const char prefix[] = "Osmeric: ";
  return std::strncmp(message, prefix, sizeof prefix - 1) == 0 ? message + sizeof prefix - 1
                                                                : message;
}

}  // namespace

OctaveCallError callRefused() {
  // Passed through "%s" so that a percent sign in the text is never read as a conversion.
  return OctaveCallError(kBadArgument, "%s", kOsmericUsageMessage);
}

OctaveCallError argumentExtentTooLarge(const char* argument, const dim_vector& dims,
                                       int dimension, long long extent) {
  return OctaveCallError(kBadArgument,
                         "Osmeric: %s, of size %s, is refused: its dimension %d has %lld "
                         "elements, more than the %d an extent can have.",
                         argument, sizeTextOf(dims).text, dimension + 1, extent, INT_MAX);
}

// The limit is exclusive, hence the largest accepted count is shown as kMaxHostElements - 1.
OctaveCallError argumentTooLarge(const char* argument, const dim_vector& dims) {
  return OctaveCallError(kBadArgument,
                         "Osmeric: %s, of size %s, is refused: it has %.0f elements, more "
                         "than the %llu a call can take.",
                         argument, sizeTextOf(dims).text,
                         static_cast<double>(dims.safe_numel()),
                         static_cast<unsigned long long>(kMaxHostElements - 1));
}

OctaveCallError argumentOutOfMemory(const char* argument, const dim_vector& dims) {
  return OctaveCallError(kOutOfMemory,
                         "Osmeric: out of memory: the single-precision copy of %s, of size "
                         "%s (%s), could not be allocated.",
                         argument, sizeTextOf(dims).text,
                         bytesTextOf(4 * static_cast<double>(dims.safe_numel())).text);
}

OctaveCallError resultImageOutOfMemory(const long long (&extents)[4], const char* message) {
  return OctaveCallError(kOutOfMemory,
                         "Osmeric: out of memory: the result image, %s single (%s), could not "
                         "be allocated: %s",
                         sizeTextOf(extents).text, bytesTextOf(4 * countOf(extents)).text,
                         message);
}

OctaveCallError kernelRefused(const char* message) {
  return OctaveCallError(kBadArgument, "Osmeric: %s", withoutOsmericPrefix(message));
}

OctaveCallError kernelOutOfMemory() {
  return OctaveCallError(kOutOfMemory,
                         "Osmeric: out of memory: the kernel's working buffers could not be "
                         "allocated.");
}

// Eight bytes per element here, four for the single-precision image: extents 200, 200, 1, 1 read
// "200 x 200 x 1 x 1 double (312.5 KiB)".
OctaveCallError resultArrayOutOfMemory(const long long (&extents)[4]) {
  return OctaveCallError(kOutOfMemory,
                         "Osmeric: out of memory: the result array, %s double (%s), could not "
                         "be allocated.",
                         sizeTextOf(extents).text, bytesTextOf(8 * countOf(extents)).text);
}

OctaveCallError callOutOfMemory() {
  return OctaveCallError(kOutOfMemory, "Osmeric: out of memory.");
}

OctaveCallError imageLibraryFailure(const char* message) {
  return OctaveCallError("Osmeric:imageLibrary", "Osmeric: %s", withoutOsmericPrefix(message));
}

OctaveCallError internalFailure(const char* message) {
  return OctaveCallError("Osmeric:internal", "Osmeric: %s", withoutOsmericPrefix(message));
}
