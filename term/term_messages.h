#pragma once
// Every message the kernels raise. Each refusal or failure is raised here,
// so that its exact wording, which callers and tests compare, is written
// once.

// What KernelCancelled says; no host shows it, each reports its own interrupt.
constexpr const char* kCallInterruptedMessage = "the call was interrupted";

// CImgArgumentException: the diameter is above the largest supported one.
[[noreturn]] void raiseDiameterTooLarge(int diameter, int largest);

// CImgInstanceException with the library's own message for a failed image
// constructor of these extents, so that its line on standard error reads
// as the library's.
[[noreturn]] void raiseImageAllocationFailure(unsigned width, unsigned height, unsigned depth,
                                              unsigned spectrum);
