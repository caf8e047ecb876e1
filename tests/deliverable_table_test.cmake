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
foreach(platform Linux-64 Windows-32 Windows-64 Darwin-x86_64 Darwin-arm64)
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
  osmeric_platform_key(Windows x86_64 ${pointer_bytes} platform)
  osmeric_deliverable(${platform} D)
  expect_equal("${platform} SUFFIX" "${D_SUFFIX}" "${suffix}")
  expect_equal("${platform} CATCH_AT_GATEWAY" "${D_CATCH_AT_GATEWAY}" "1")
  expect_equal("${platform} WIDE_VECTOR_OPTIONS" "${D_WIDE_VECTOR_OPTIONS}" "${wide_vector_options}")
endforeach()

# On Darwin the processor picks the row (both have 64-bit pointers), by
# either name of arm64: the Intel bundle for 10.8 on, the Apple-silicon one
# for 11 on, each planar and passing exceptions to the host.
foreach(row "x86_64;.mexmaci64;-mmacosx-version-min=10.8" "arm64;.mexmaca64;-mmacosx-version-min=11.0"
            "aarch64;.mexmaca64;-mmacosx-version-min=11.0")
  list(GET row 0 processor)
  list(GET row 1 suffix)
  list(GET row 2 oldest)
  osmeric_platform_key(Darwin ${processor} 8 platform)
  osmeric_deliverable(${platform} D)
  expect_equal("Darwin on ${processor} SUFFIX" "${D_SUFFIX}" "${suffix}")
  expect_equal("Darwin on ${processor} VARIANT" "${D_VARIANT}" planar)
  expect_equal("Darwin on ${processor} CATCH_AT_GATEWAY" "${D_CATCH_AT_GATEWAY}" 0)
  if(NOT oldest IN_LIST D_COMPILE_OPTIONS OR NOT oldest IN_LIST D_LINK_OPTIONS)
    expect_failed("Darwin on ${processor}: ${oldest} not in '${D_COMPILE_OPTIONS}' and '${D_LINK_OPTIONS}'")
  endif()
endforeach()

# An unknown platform has no plug-in, nor has a known system with another
# pointer size, or the bare system name.
foreach(platform Haiku-64 Linux-32 Windows Darwin-64 Darwin-ppc)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR}
    "-DPLATFORM=${platform}" -P ${CMAKE_CURRENT_LIST_DIR}/deliverable_unknown_platform.cmake
    RESULT_VARIABLE unknown OUTPUT_QUIET ERROR_QUIET)
  if(unknown EQUAL 0)
    expect_failed("the unknown platform ${platform} was given a deliverable")
  endif()
endforeach()

expect_verdict("deliverable table")
