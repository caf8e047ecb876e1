// The main of the kernel tests in the 64-bit Windows build. With
// --stack-offset=N every test runs in a thread made by CreateThread, in a
// function entered with the stack pointer at N modulo 64. Threads there
// were seen entered at 8, 56, 40 and 24, and GCC does not realign that
// stack for 32- and 64-byte vector spills (its bug 54412): code that
// assumes more alignment than 16 faults at some of them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

namespace {

struct Run {
  unsigned offset;         // wanted, modulo 64
  bool probe;              // only find where runTests is entered
  unsigned enteredAt = 0;  // where it was, modulo 64
  int result = 1;
};

// Runs the tests only when entered where the run wants it.
__attribute__((noinline)) void runTests(Run& run) {
  // The call frame's address is the caller's stack pointer before the call;
  // the return address lies below it.
  const auto entry = reinterpret_cast<std::uintptr_t>(__builtin_dwarf_cfa()) - sizeof(void*);
  run.enteredAt = static_cast<unsigned>(entry % 64);
  if (!run.probe && run.enteredAt == run.offset) run.result = RUN_ALL_TESTS();
}

// runTests entered `below` bytes, a multiple of 16, lower than with 0.
__attribute__((noinline)) void runTestsBelow(std::size_t below, Run& run) {
  char* const pad = static_cast<char*>(alloca(below));
  asm volatile("" : : "r"(pad) : "memory");
  runTests(run);
}

DWORD WINAPI threadMain(void* argument) {
  Run& run = *static_cast<Run*>(argument);
  Run probe{run.offset, true};
  runTestsBelow(0, probe);
  runTestsBelow((probe.enteredAt + 64 - run.offset) % 64, run);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char kFlag[] = "--stack-offset=";
  const char* offsetText = nullptr;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) offsetText = argv[i] + sizeof kFlag - 1;
  if (!offsetText) return RUN_ALL_TESTS();

  Run run{static_cast<unsigned>(std::strtoul(offsetText, nullptr, 10)), false};
  if (run.offset % 16 != 8) {
    std::fprintf(stderr, "--stack-offset: %u is not 8 modulo 16, as every function entry is\n",
                 run.offset);
    return 2;
  }
  const HANDLE thread = CreateThread(nullptr, 0, threadMain, &run, 0, nullptr);
  if (!thread) return 3;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (run.enteredAt != run.offset) {
    std::fprintf(stderr, "the tests' function was entered at %u modulo 64, not %u\n",
                 run.enteredAt, run.offset);
    return 4;
  }
  return run.result;
}
