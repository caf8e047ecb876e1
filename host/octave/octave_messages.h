#pragma once
// What an Octave call reports when it fails: one Octave error, with an
// identifier and a message that names the argument or the buffer at fault,
// sizes in the user's order (rows x columns x pages x channels).
#include <cstddef>
#include <exception>

#include <octave/oct.h>

constexpr const char* kBadArgument = "Osmeric:badArgument";
constexpr const char* kOutOfMemory = "Osmeric:outOfMemory";

// The message lives in fixed storage: forming it must not allocate, since
// the failure may be the lack of memory itself.
class OctaveCallError : public std::exception {
 public:
  OctaveCallError(const char* identifier, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  const char* identifier() const { return identifier_; }
  const char* what() const noexcept override { return message_; }

 private:
  const char* identifier_;
  char message_[2048];
};

// "512 x 400 x 300" of an Octave value as size() shows it.
struct SizeText {
  char text[160];
};
SizeText sizeTextOf(const dim_vector& dims);
SizeText sizeTextOf(const long long (&extents)[4]);

// "234.4 MiB"
struct BytesText {
  char text[48];
};
BytesText bytesTextOf(double bytes);

// A message of the image library or of the plug-in without its own
// "Osmeric: ", which the Octave message carries once.
const char* withoutOsmericPrefix(const char* message);
