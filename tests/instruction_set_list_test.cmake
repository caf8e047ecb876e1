cmake_minimum_required(VERSION 3.21)
# cmake -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -P instruction_set_list_test.cmake
# What one entry of the list of instruction sets becomes, for lists and
# platforms this build machine is not: each family's sets and flags, the
# checks (each list of features once), the generated X-macro lists, and
# nothing at all where the compiler or processor has no sets.
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
function(expect_in_list what part)
  expect_contains("${what}: the generated list" "${list}" "${part}")
endfunction()

# The list's expansion on a platform: `processor` and the deliverable's
# options for wide-vector files as the build would see them, then the entries.
function(expand processor wide_vector_options)
  set(PROJECT_BINARY_DIR ${WORK_DIR})
  set(CMAKE_CXX_COMPILER_ID GNU)
  set(CMAKE_SYSTEM_PROCESSOR ${processor})
  set(OSMERIC_DELIVERABLE_WIDE_VECTOR_OPTIONS ${wide_vector_options})
  include(${SOURCE_DIR}/cmake/OsmericInstructionSets.cmake)
  osmeric_instruction_sets(${ARGN})
  foreach(family ROW_KERNELS TRANSPOSES)
    set(OSMERIC_${family}_SETS ${OSMERIC_${family}_SETS} PARENT_SCOPE)
    foreach(set IN LISTS OSMERIC_${family}_SETS)
      set(OSMERIC_${family}_FLAGS_${set} ${OSMERIC_${family}_FLAGS_${set}} PARENT_SCOPE)
    endforeach()
  endforeach()
  file(READ ${OSMERIC_INSTRUCTION_SET_LIST_DIR}/instruction_set_list.h list)
  set(list "${list}" PARENT_SCOPE)
endfunction()

set(entries
  SET avx512 ROW_KERNELS avx512f TRANSPOSES avx512f
  SET avx2 ROW_KERNELS avx2 fma TRANSPOSES avx2
  SET sse41 ROW_KERNELS sse4.1)

file(REMOVE_RECURSE ${WORK_DIR})
expand(x86_64 "" ${entries})
expect_equal("row-kernel sets" "${OSMERIC_ROW_KERNELS_SETS}" "avx512;avx2;sse41")
expect_equal("transpose sets" "${OSMERIC_TRANSPOSES_SETS}" "avx512;avx2")
expect_equal("avx2 row-kernel flags" "${OSMERIC_ROW_KERNELS_FLAGS_avx2}" "-mavx2;-mfma")
expect_equal("avx2 transpose flags" "${OSMERIC_TRANSPOSES_FLAGS_avx2}" "-mavx2")
expect_equal("sse41 row-kernel flags" "${OSMERIC_ROW_KERNELS_FLAGS_sse41}" "-msse4.1")
expect_in_list("checks" "X(cpuRunsAvx512f, OSMERIC_CPU_SUPPORTS(\"avx512f\")) \\")
expect_in_list("checks"
  "X(cpuRunsAvx2Fma, OSMERIC_CPU_SUPPORTS(\"avx2\") && OSMERIC_CPU_SUPPORTS(\"fma\"))")
expect_in_list("checks" "X(cpuRunsSse4_1, OSMERIC_CPU_SUPPORTS(\"sse4.1\"))")
expect_in_list("row kernels"
  "OSMERIC_ROW_KERNEL_SETS(X) \\\n  X(avx512, cpuRunsAvx512f) \\\n  X(avx2, cpuRunsAvx2Fma) \\\n  X(sse41, cpuRunsSse4_1)\n")
expect_in_list("transposes"
  "OSMERIC_TRANSPOSE_SETS(X) \\\n  X(avx512, cpuRunsAvx512f) \\\n  X(avx2, cpuRunsAvx2)\n")
expect_in_list("rows of the one table"
  "X(avx512, cpuRunsAvx512f, &avx512::rowKernels, cpuRunsAvx512f, &avx512::transposeKernels)")
expect_in_list("rows of the one table"
  "X(sse41, cpuRunsSse4_1, &sse41::rowKernels, nullptr, nullptr)")
# Both families of avx512 share one check.
string(REGEX MATCHALL "X\\(cpuRunsAvx512f, OSMERIC_CPU" once "${list}")
list(LENGTH once count)
expect_equal("definitions of cpuRunsAvx512f" "${count}" 1)

# 32-bit x86 builds the same files with the same flags; a deliverable's
# options (64-bit Windows') go to every set's files.
expand(x86 "" ${entries})
expect_equal("32-bit avx2 row-kernel flags" "${OSMERIC_ROW_KERNELS_FLAGS_avx2}" "-mavx2;-mfma")
expand(AMD64 -Wa,-muse-unaligned-vector-move ${entries})
expect_equal("Win64 avx2 row-kernel flags" "${OSMERIC_ROW_KERNELS_FLAGS_avx2}"
       "-mavx2;-mfma;-Wa,-muse-unaligned-vector-move")
expect_equal("Win64 avx512 transpose flags" "${OSMERIC_TRANSPOSES_FLAGS_avx512}"
       "-mavx512f;-Wa,-muse-unaligned-vector-move")

# arm64, as Linux and macOS name it: the NEON baseline alone, no check.
foreach(processor aarch64 arm64)
  expand(${processor} "" ${entries})
  expect_equal("${processor} row-kernel sets" "${OSMERIC_ROW_KERNELS_SETS}" "")
  expect_equal("${processor} transpose sets" "${OSMERIC_TRANSPOSES_SETS}" "")
  expect_in_list("${processor} lists" "#define OSMERIC_CPU_CHECKS(X)\n")
  expect_in_list("${processor} lists" "#define OSMERIC_ROW_KERNEL_SETS(X)\n")
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})

expect_verdict("list of instruction sets")
