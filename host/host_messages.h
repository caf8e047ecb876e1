#pragma once
// Every message the host mapping and the MATLAB gateway raise, written once:
// callers and tests compare their exact wording, and the Octave gateway
// reports the same refusal of a call in its own way.
#include <cstdint>

// A call with fewer than two arguments, or whose D has no element to read.
constexpr const char* kOsmericUsageMessage =
    "Osmeric: expected R = Osmeric(I, D), with an image I and a diameter D whose first "
    "element is a logical or numeric value.";

// CImgArgumentException with the usage message.
[[noreturn]] void refuseOsmericCall();

// CImgArgumentException: an image of these extents reaches the import's
// limit of elements or of one extent.
[[noreturn]] void refuseImportExtents(unsigned width, unsigned height, unsigned depth,
                                      unsigned spectrum, std::uint64_t maxElements,
                                      std::uint64_t maxExtent);
