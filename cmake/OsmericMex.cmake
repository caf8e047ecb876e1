# One helper for every plug-in: a MODULE named Osmeric with the platform's
# suffix, exporting mexFunction alone, linked against the host's libraries.
if(WIN32)
  set(OSMERIC_MEX_SUFFIX ".mexw32")
elseif(APPLE)
  set(OSMERIC_MEX_SUFFIX ".mexmaci64")
else()
  set(OSMERIC_MEX_SUFFIX ".mexa64")
endif()

function(osmeric_add_mex target)
  cmake_parse_arguments(MEX "" "VARIANT;OUTPUT_DIRECTORY" "" ${ARGN})
  if(MEX_VARIANT STREQUAL "planar")
    set(planar 1)
  elseif(MEX_VARIANT STREQUAL "volumetric")
    set(planar 0)
  else()
    message(FATAL_ERROR "osmeric_add_mex: VARIANT must be volumetric or planar")
  endif()

  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/host/Osmeric.cpp)
  target_compile_definitions(${target} PRIVATE OSMERIC_PLANAR=${planar})
  target_link_libraries(${target} PRIVATE osmeric_host)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME Osmeric
    SUFFIX ${OSMERIC_MEX_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${MEX_OUTPUT_DIRECTORY}
    SKIP_BUILD_RPATH ON)

  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # mexFunction under the version MEX and nothing else; libmex and libmat
    # are named although nothing of theirs is used, as the host expects.
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/mex.map"
      "LINKER:--no-undefined"
      "LINKER:--no-as-needed")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/mex.map)
    target_link_libraries(${target} PRIVATE osmeric_host_mx osmeric_host_mex osmeric_host_mat)
  endif()
endfunction()
