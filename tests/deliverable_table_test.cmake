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

# What no shipped plug-in may be built with.
foreach(platform Linux Windows Darwin)
  osmeric_deliverable(${platform} D)
  foreach(option -ffast-math -march=native -ffp-contract=fast)
    expect_no_item(${platform} COMPILE_OPTIONS ${option})
  endforeach()
endforeach()

# An unknown platform has no plug-in.
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR}
  "-DPLATFORM=Haiku" -P ${CMAKE_CURRENT_LIST_DIR}/deliverable_unknown_platform.cmake
  RESULT_VARIABLE unknown OUTPUT_QUIET ERROR_QUIET)
if(unknown EQUAL 0)
  expect_failed("an unknown platform was given a deliverable")
endif()

expect_verdict("deliverable table")
