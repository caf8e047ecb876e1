# The end-to-end tests of the built plug-ins, and the fuzz corpus replay,
# once under valgrind's memcheck: any error, or any definitely or indirectly
# lost byte, fails the entry. Linux builds only, and not a sanitizer build,
# whose runtime valgrind cannot host.
find_program(OSMERIC_VALGRIND valgrind)
if(OSMERIC_VALGRIND AND NOT OSMERIC_SANITIZE AND NOT OSMERIC_TSAN AND NOT OSMERIC_FUZZ AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(OSMERIC_MEMCHECK ${OSMERIC_VALGRIND} --tool=memcheck --error-exitcode=1
    --leak-check=full --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
    --track-origins=yes --child-silent-after-fork=no --trace-children=no -q)
  # Every end-to-end test binary, as tests/CMakeLists.txt registers them.
  get_property(binaries GLOBAL PROPERTY OSMERIC_PLUGIN_TESTS)
  get_property(skipped GLOBAL PROPERTY OSMERIC_MEMCHECK_SKIP)
  if(skipped)
    list(REMOVE_ITEM binaries ${skipped})
  endif()
  foreach(binary ${binaries})
    add_test(NAME memcheck.${binary} COMMAND ${OSMERIC_MEMCHECK} $<TARGET_FILE:${binary}>)
    set_tests_properties(memcheck.${binary} PROPERTIES LABELS memcheck TIMEOUT 900)
  endforeach()
  # The seed corpus through the import, the kernels and the gateway: memcheck
  # sees a read of an element that nothing wrote, which ASan does not.
  add_test(NAME memcheck.fuzz_corpus_replay
    COMMAND ${OSMERIC_MEMCHECK} $<TARGET_FILE:fuzz_corpus_replay> ${OSMERIC_FUZZ_CORPUS})
  set_tests_properties(memcheck.fuzz_corpus_replay PROPERTIES LABELS memcheck TIMEOUT 900)
elseif(NOT OSMERIC_VALGRIND)
  message(STATUS "valgrind not found: no memcheck tests")
endif()
