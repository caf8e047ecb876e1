#include "octave_interrupt.h"

#include <octave/oct.h>
#include <octave/quit.h>

namespace {

bool interruptPending() {
  // > 0 pending, 0 none, < 0 being handled.
  return *static_cast<volatile sig_atomic_t*>(&octave_interrupt_state) > 0;
}

bool octaveStopRequested(const void*) {
  // Which signal was caught Octave keeps to itself: any of them stops the
  // kernel, and Octave tells, once handed it, whether the call must end.
  return interruptPending() || octave_signal_caught != 0;
}

}  // namespace

CancellationCheck octaveInterruptCheck() { return {&octaveStopRequested, nullptr}; }

void handOctaveItsSignals() { octave_quit(); }

void raiseOctaveInterrupt() {
  // Throws interrupt_exception while the interrupt is pending; should
  // Octave have taken it already, the exception is thrown here.
  octave_quit();
  throw octave::interrupt_exception();
}

void handOctaveTheStop() {
  // A stop with no signal caught was an interrupt that Octave took already.
  if (interruptPending() || octave_signal_caught == 0) raiseOctaveInterrupt();
  // Throws for an interrupt that came meanwhile; ends Octave on a
  // termination.
  octave_quit();
}
