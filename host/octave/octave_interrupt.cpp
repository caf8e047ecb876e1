#include "octave_interrupt.h"

#include <octave/oct.h>
#include <octave/quit.h>

namespace {

bool octaveInterruptPending(const void*) {
  // > 0 pending, 0 none, < 0 being handled.
  return *static_cast<volatile sig_atomic_t*>(&octave_interrupt_state) > 0;
}

}  // namespace

CancellationCheck octaveInterruptCheck() { return {&octaveInterruptPending, nullptr}; }

void raiseOctaveInterrupt() {
  // Throws interrupt_exception while the interrupt is pending; should
  // Octave have taken it already, the exception is thrown here.
  octave_quit();
  throw octave::interrupt_exception();
}
