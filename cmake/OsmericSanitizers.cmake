# OSMERIC_SANITIZE: every object and every link of the build under ASan and
# UBSan, stopping at the first report. GCC links the runtimes into shared
# objects too, so the plug-ins keep --no-undefined.
#
# OSMERIC_TSAN: every object and link under ThreadSanitizer instead, for the
# parallel build's threads; GCC links its runtime into shared objects too.
#
# OSMERIC_FUZZ: coverage for libFuzzer plus the same sanitizers, clang only;
# the fuzz target itself adds -fsanitize=fuzzer at its link.
set(OSMERIC_SANITIZER_FLAGS
  -fsanitize=address,undefined,float-cast-overflow
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer)

if(OSMERIC_SANITIZE OR OSMERIC_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "OSMERIC_SANITIZE and OSMERIC_FUZZ need GCC or clang")
  endif()
  add_compile_options(${OSMERIC_SANITIZER_FLAGS})
  add_link_options(${OSMERIC_SANITIZER_FLAGS})
  # Bounds checks of the standard containers as well.
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()

if(OSMERIC_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang puts the runtimes into executables only; a plug-in linked with
  # --no-undefined would not find them.
  message(FATAL_ERROR "OSMERIC_SANITIZE builds with GCC; clang is for OSMERIC_FUZZ")
endif()

if(OSMERIC_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OSMERIC_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(OSMERIC_TSAN)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "OSMERIC_TSAN builds with GCC")
  endif()
  if(OSMERIC_SANITIZE OR OSMERIC_FUZZ)
    message(FATAL_ERROR "OSMERIC_TSAN does not combine with OSMERIC_SANITIZE or OSMERIC_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
