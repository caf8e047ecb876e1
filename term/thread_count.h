#pragma once
// How many threads the process's work may take: the CPUs it may run on,
// lowered by OSMERIC_NUM_THREADS. The parallel plug-in's calls and the file
// functions' block helper both ask it, so that one variable means the same
// to each.

// The CPUs this thread may run on, which is what taskset and a scheduler's
// CPUs per task set; the machine's count where the mask cannot be read (a
// machine of more CPUs than a cpu_set_t holds).
unsigned cpusOfThisProcess();

// The count that OSMERIC_NUM_THREADS's value gives, or 0 when it is unset or
// not a positive integer: digits only, no sign, no space.
unsigned threadCountFromEnvironment(const char* value);

// cpusOfThisProcess(), or fewer where OSMERIC_NUM_THREADS asks for fewer;
// read at each call, so that a host can change either between calls.
unsigned threadCountAsked();
