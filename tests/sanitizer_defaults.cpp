// Linked into the end-to-end tests of a sanitizer build. Their allocation
// failures are made for real, under a capped address space (which counts
// AddressSanitizer's shadow too): a failed allocation must come back as null,
// as it does without the sanitizer, not end the process with a report.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
