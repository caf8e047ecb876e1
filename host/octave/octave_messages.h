#pragma once
// Every message of an Octave call: one Octave error, with an identifier and
// a message that names the argument or the buffer at fault, sizes in the
// user's order (rows x columns x pages x channels). Each stage of the call
// has its own.
#include <exception>

#include <octave/oct.h>

constexpr const char* kBadArgument = "Osmeric:badArgument";
constexpr const char* kOutOfMemory = "Osmeric:outOfMemory";

// What ExtentTooLarge says; the call reports it as argumentExtentTooLarge.
constexpr const char* kExtentTooLargeMessage = "an extent does not fit 32 bits";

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

// Too few arguments, or a D with no element: the usage.
OctaveCallError callRefused();

// The arguments as the messages name them, in the order of their slots.
constexpr const char* kArgumentNames[] = {"the image I", "the diameter argument D"};

// The import of one argument, named as above, of Octave's dimensions `dims`: an extent past 32 bits (0-based dimension),
// more elements than a call takes, or no memory for its single copy.
OctaveCallError argumentExtentTooLarge(const char* argument, const dim_vector& dims,
                                       int dimension, long long extent);
OctaveCallError argumentTooLarge(const char* argument, const dim_vector& dims);
OctaveCallError argumentOutOfMemory(const char* argument, const dim_vector& dims);

// The kernel on an input whose result has `extents` in the user's order:
// no memory for the result image (with the library's message), a refusal of
// the kernel's (its message), or no memory for the working buffers.
OctaveCallError resultImageOutOfMemory(const long long (&extents)[4], const char* message);
OctaveCallError kernelRefused(const char* message);
OctaveCallError kernelOutOfMemory();

// The export: no memory for the result array of `extents`.
OctaveCallError resultArrayOutOfMemory(const long long (&extents)[4]);

// A failure no stage named: memory, the image library, anything else.
OctaveCallError callOutOfMemory();
OctaveCallError imageLibraryFailure(const char* message);
OctaveCallError internalFailure(const char* message);
