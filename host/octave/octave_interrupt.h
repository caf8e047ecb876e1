#pragma once
// Ctrl-C in Octave. Its signal handler only marks an interrupt as pending;
// the kernels poll that mark through a plain check and stop, and once their
// buffers are released the interrupt is raised on the host's thread, as
// Octave's own loops do.
#include "term/cancellation.h"

// Reads Octave's pending interrupt; nothing else of Octave's.
CancellationCheck octaveInterruptCheck();

// Hands the pending interrupt to Octave, which unwinds to its prompt.
[[noreturn]] void raiseOctaveInterrupt();
