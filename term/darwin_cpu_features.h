#pragma once
// Whether an Intel Mac runs the instructions of a CPU feature, by the names
// __builtin_cpu_supports takes ("avx512f", "avx2", "fma"). The compiler's
// check needs compiler-rt's ___cpu_model, and its reading of XCR0 says no
// to AVX-512 on macOS, which gives a thread the AVX-512 state only at its
// first such instruction: the processor is asked through CPUID, the system
// through sysctlbyname("hw.optional.*"). Unknown names are not supported.
bool darwinCpuSupports(const char* feature);
