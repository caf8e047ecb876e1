#pragma once
// Ctrl-C and termination in Octave. Octave's signal handling only marks a
// signal as caught, and Ctrl-C as a pending interrupt; it acts on them
// between statements, so a termination (SIGTERM: timeout, a cancelled batch
// job) would wait for the call to end. The kernels poll both marks through
// a plain check and stop, and once their buffers are released the signal
// is handed to Octave on the host's thread, as Octave's own loops do:
// Ctrl-C unwinds to its prompt, a termination ends it.
#include "term/cancellation.h"

// Reads Octave's pending interrupt and caught signal; nothing else of
// Octave's.
CancellationCheck octaveInterruptCheck();

// Hands the signals caught before a call to Octave, so that a call starts
// with none pending: throws interrupt_exception on Ctrl-C, and Octave ends
// on a termination.
void handOctaveItsSignals();

// Hands the interrupt to Octave, which unwinds to its prompt.
[[noreturn]] void raiseOctaveInterrupt();

// After the kernel stopped: hands the signal that stopped it to Octave,
// as raiseOctaveInterrupt for Ctrl-C, and Octave ends on a termination.
// Returns when the signal asked for neither (a child process that ended):
// the call is then made again, with the same result.
void handOctaveTheStop();
