cmake_minimum_required(VERSION 3.21)
# cmake -DSOURCE_DIR=<source> -P deliverable_table_test.cmake
# What the deliverable table must never hold, for every platform whatever the
# build machine; each platform's built plug-in is checked for real by its own
# binary or link-line test.
include(${SOURCE_DIR}/cmake/deliverables.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
macro(expect_no_item platform field item)
  if("${item}" IN_LIST D_${field})
    expect_failed("${platform} ${field}: '${D_${field}}' holds '${item}'")
  endif()
endmacro()

# What no shipped plug-in may be built with, and one file name per platform.
set(suffixes "")
foreach(platform Linux-64 Windows-32 Windows-64 Darwin-64)
  osmeric_deliverable(${platform} D)
  foreach(field COMPILE_OPTIONS WIDE_VECTOR_OPTIONS)
    foreach(option -ffast-math -march=native -ffp-contract=fast)
      expect_no_item(${platform} ${field} ${option})
    endforeach()
  endforeach()
  if(D_SUFFIX IN_LIST suffixes)
    expect_failed("${platform}: its suffix ${D_SUFFIX} is another platform's")
  endif()
  list(APPEND suffixes ${D_SUFFIX})
endforeach()

# A system and its pointer size pick the row: the two Windows plug-ins, each
# stopping every exception at its gateway (the host cannot catch one thrown
# past a DLL's own static runtime), the 64-bit one with its vector moves
# written unaligned.
foreach(row "4;.mexw32;" "8;.mexw64;-Wa,-muse-unaligned-vector-move")
  list(GET row 0 pointer_bytes)
  list(GET row 1 suffix)
  list(GET row 2 wide_vector_options)
  osmeric_platform_key(Windows ${pointer_bytes} platform)
  osmeric_deliverable(${platform} D)
  expect_equal("${platform} SUFFIX" "${D_SUFFIX}" "${suffix}")
  expect_equal("${platform} CATCH_AT_GATEWAY" "${D_CATCH_AT_GATEWAY}" "1")
  expect_equal("${platform} WIDE_VECTOR_OPTIONS" "${D_WIDE_VECTOR_OPTIONS}" "${wide_vector_options}")
endforeach()

# An unknown platform has no plug-in, nor has a known system with another
# pointer size, or the bare system name.
foreach(platform Haiku-64 Linux-32 Windows)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR}
    "-DPLATFORM=${platform}" -P ${CMAKE_CURRENT_LIST_DIR}/deliverable_unknown_platform.cmake
    RESULT_VARIABLE unknown OUTPUT_QUIET ERROR_QUIET)
  if(unknown EQUAL 0)
    expect_failed("the unknown platform ${platform} was given a deliverable")
  endif()
endforeach()

expect_verdict("deliverable table")
