# The Octave plug-in build/octave/Osmeric.mex, from the same term/ and host/
# code bound to Octave's own mex interface. Built only when Octave's
# development files are found; mkoctfile says where they are.
find_program(OSMERIC_MKOCTFILE mkoctfile)
find_program(OSMERIC_OCTAVE_CLI octave-cli)
set(OSMERIC_OCTAVE_FOUND OFF)

if(OSMERIC_MKOCTFILE)
  execute_process(COMMAND ${OSMERIC_MKOCTFILE} -p OCTINCLUDEDIR
    OUTPUT_VARIABLE octave_include_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${OSMERIC_MKOCTFILE} -p OCTLIBDIR
    OUTPUT_VARIABLE octave_lib_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  find_path(OSMERIC_OCTAVE_MEX_INCLUDE_DIR mex.h PATHS ${octave_include_dir} NO_DEFAULT_PATH)
  find_library(OSMERIC_OCTINTERP_LIBRARY octinterp PATHS ${octave_lib_dir} NO_DEFAULT_PATH)
  if(OSMERIC_OCTAVE_MEX_INCLUDE_DIR AND OSMERIC_OCTINTERP_LIBRARY)
    set(OSMERIC_OCTAVE_FOUND ON)
  endif()
endif()

if(NOT OSMERIC_OCTAVE_FOUND)
  message(STATUS "Octave development files not found (mkoctfile, mex.h, liboctinterp): "
                 "the Octave plug-in is not built")
  return()
endif()
message(STATUS "Octave plug-in: ${OSMERIC_OCTAVE_MEX_INCLUDE_DIR}/mex.h")

set(OSMERIC_OCTAVE_DIR ${PROJECT_BINARY_DIR}/octave)
add_library(osmeric_octave MODULE
  ${PROJECT_SOURCE_DIR}/host/octave/Osmeric_octave.cpp
  ${PROJECT_SOURCE_DIR}/host/octave/octave_binding.cpp)
target_include_directories(osmeric_octave SYSTEM PRIVATE ${OSMERIC_OCTAVE_MEX_INCLUDE_DIR})
# The mx functions live in liboctinterp, which the host has loaded already;
# naming it lets the link check that nothing is left undefined.
target_link_libraries(osmeric_octave PRIVATE osmeric_mapping ${OSMERIC_OCTINTERP_LIBRARY})
set_target_properties(osmeric_octave PROPERTIES
  PREFIX ""
  OUTPUT_NAME Osmeric
  SUFFIX ".mex"
  LIBRARY_OUTPUT_DIRECTORY ${OSMERIC_OCTAVE_DIR}
  SKIP_BUILD_RPATH ON)
target_link_options(osmeric_octave PRIVATE
  "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/mex.map"
  "LINKER:--no-undefined")
set_property(TARGET osmeric_octave APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/mex.map)
configure_file(${PROJECT_SOURCE_DIR}/host/Osmeric.m ${OSMERIC_OCTAVE_DIR}/Osmeric.m COPYONLY)
