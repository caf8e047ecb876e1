cmake_minimum_required(VERSION 3.21)
# cmake -DSOURCE_DIR=<source> -P deliverable_table_test.cmake
# What the deliverable table must never hold, for every platform whatever the
# build machine; each platform's built plug-in is checked for real by its own
# binary or link-line test.
include(${SOURCE_DIR}/cmake/deliverables.cmake)

set(failures 0)
macro(expect_no_item platform field item)
  if("${item}" IN_LIST D_${field})
    message(SEND_ERROR "${platform} ${field}: '${D_${field}}' holds '${item}'")
    math(EXPR failures "${failures} + 1")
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
    message(SEND_ERROR "${platform}: its suffix ${D_SUFFIX} is another platform's")
    math(EXPR failures "${failures} + 1")
  endif()
  list(APPEND suffixes ${D_SUFFIX})
endforeach()

# A system and its pointer size pick the row: the two Windows plug-ins, each
# stopping every exception at its gateway (the host cannot catch one thrown
# past a DLL's own static runtime), the 64-bit one with its vector moves
# written unaligned.
macro(expect_value platform field value)
  if(NOT "${D_${field}}" STREQUAL "${value}")
    message(SEND_ERROR "${platform} ${field}: '${D_${field}}', not '${value}'")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()
foreach(row "4;.mexw32;" "8;.mexw64;-Wa,-muse-unaligned-vector-move")
  list(GET row 0 pointer_bytes)
  list(GET row 1 suffix)
  list(GET row 2 wide_vector_options)
  osmeric_platform_key(Windows ${pointer_bytes} platform)
  osmeric_deliverable(${platform} D)
  expect_value(${platform} SUFFIX ${suffix})
  expect_value(${platform} CATCH_AT_GATEWAY 1)
  expect_value(${platform} WIDE_VECTOR_OPTIONS "${wide_vector_options}")
endforeach()

# An unknown platform has no plug-in, nor has a known system with another
# pointer size, or the bare system name.
foreach(platform Haiku-64 Linux-32 Windows)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR}
    "-DPLATFORM=${platform}" -P ${CMAKE_CURRENT_LIST_DIR}/deliverable_unknown_platform.cmake
    RESULT_VARIABLE unknown OUTPUT_QUIET ERROR_QUIET)
  if(unknown EQUAL 0)
    message(SEND_ERROR "the unknown platform ${platform} was given a deliverable")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures} deliverable checks failed")
endif()
message(STATUS "deliverable table: all checks passed")
