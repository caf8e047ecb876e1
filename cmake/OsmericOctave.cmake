# GNU Octave's native plug-ins, from the same term/ and the same import:
# build/octave/Osmeric.oct (volumetric) and build/octave/planar/Osmeric.oct.
# Built only when Octave's development files are found; mkoctfile says where
# they are. Suffix, export list and link options come from the Octave row of
# cmake/deliverables.cmake.
find_program(OSMERIC_MKOCTFILE mkoctfile)
find_program(OSMERIC_OCTAVE_CLI octave-cli)
set(OSMERIC_OCTAVE_FOUND OFF)

if(OSMERIC_MKOCTFILE)
  execute_process(COMMAND ${OSMERIC_MKOCTFILE} -p OCTINCLUDEDIR
    OUTPUT_VARIABLE octave_include_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${OSMERIC_MKOCTFILE} -p OCTLIBDIR
    OUTPUT_VARIABLE octave_lib_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # The headers are included as <octave/oct.h>, from the directory above.
  find_path(OSMERIC_OCTAVE_INCLUDE_DIR octave/oct.h PATHS ${octave_include_dir}/.. NO_DEFAULT_PATH)
  find_library(OSMERIC_OCTINTERP_LIBRARY octinterp PATHS ${octave_lib_dir} NO_DEFAULT_PATH)
  find_library(OSMERIC_LIBOCTAVE_LIBRARY octave PATHS ${octave_lib_dir} NO_DEFAULT_PATH)
  if(OSMERIC_OCTAVE_INCLUDE_DIR AND OSMERIC_OCTINTERP_LIBRARY AND OSMERIC_LIBOCTAVE_LIBRARY)
    set(OSMERIC_OCTAVE_FOUND ON)
  endif()
endif()

if(NOT OSMERIC_OCTAVE_FOUND)
  message(STATUS "Octave development files not found (mkoctfile, octave/oct.h, liboctinterp): "
                 "the Octave plug-ins are not built")
  return()
endif()
message(STATUS "Octave plug-ins: ${OSMERIC_OCTAVE_INCLUDE_DIR}/octave/oct.h")
include(${PROJECT_SOURCE_DIR}/cmake/OsmericOctaveFunction.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/OsmericOctaveTiff.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/OsmericOctaveBlocks.cmake)

osmeric_deliverable(Octave OSMERIC_OCTAVE)
set(OSMERIC_OCTAVE_LINK_octinterp ${OSMERIC_OCTINTERP_LIBRARY})
set(OSMERIC_OCTAVE_LINK_octave ${OSMERIC_LIBOCTAVE_LIBRARY})
set(OSMERIC_OCTAVE_DIR ${PROJECT_BINARY_DIR}/octave)

# The docstring, generated from the one help source.
set(_osmeric_octave_help ${PROJECT_BINARY_DIR}/octave-help/osmeric_help.h)
add_custom_command(OUTPUT ${_osmeric_octave_help}
  COMMAND ${CMAKE_COMMAND} -DHELP=${OSMERIC_HELP_FILE}
          -DOUTPUT=${_osmeric_octave_help} -P ${PROJECT_SOURCE_DIR}/cmake/octave_help.cmake
  DEPENDS ${OSMERIC_HELP_FILE} ${PROJECT_SOURCE_DIR}/cmake/octave_help.cmake
  COMMENT "Octave docstring from host/Osmeric.m"
  VERBATIM)
add_custom_target(osmeric_octave_help DEPENDS ${_osmeric_octave_help})

# What both variants share: the Octave side of the import and the export.
add_library(osmeric_octave_binding STATIC
  ${PROJECT_SOURCE_DIR}/host/octave/octave_value_source.cpp
  ${PROJECT_SOURCE_DIR}/host/octave/octave_result.cpp
  ${PROJECT_SOURCE_DIR}/host/octave/octave_interrupt.cpp
  ${PROJECT_SOURCE_DIR}/host/octave/octave_messages.cpp)
target_include_directories(osmeric_octave_binding SYSTEM PUBLIC ${OSMERIC_OCTAVE_INCLUDE_DIR})
target_link_libraries(osmeric_octave_binding PUBLIC osmeric_mapping)

function(osmeric_add_oct target)
  cmake_parse_arguments(OCT "" "VARIANT;OUTPUT_DIRECTORY" "" ${ARGN})
  if(OCT_VARIANT STREQUAL "planar")
    set(planar 1)
  else()
    set(planar 0)
  endif()
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/host/octave/Osmeric_octave.cpp)
  add_dependencies(${target} osmeric_octave_help)
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/octave-help)
  target_compile_definitions(${target} PRIVATE OSMERIC_PLANAR=${planar})
  target_link_libraries(${target} PRIVATE osmeric_octave_binding)
  # The Octave libraries are loaded in the host already; naming them lets
  # the link check that nothing is left undefined.
  foreach(lib ${OSMERIC_OCTAVE_HOST_LIBRARIES})
    target_link_libraries(${target} PRIVATE ${OSMERIC_OCTAVE_LINK_${lib}})
  endforeach()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME Osmeric
    SUFFIX ${OSMERIC_OCTAVE_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${OCT_OUTPUT_DIRECTORY}
    SKIP_BUILD_RPATH ON
    # DEFUN_DLD marks its installer for export only where Octave's own
    # libraries were built with visibility flags; the export list keeps
    # everything else local.
    CXX_VISIBILITY_PRESET default)
  target_link_options(${target} PRIVATE ${OSMERIC_OCTAVE_PLUGIN_LINK_OPTIONS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${OSMERIC_OCTAVE_EXPORT_FILE})
  # Where the plug-in is missing or cannot load, Osmeric.m says so.
  configure_file(${OSMERIC_HELP_FILE} ${OCT_OUTPUT_DIRECTORY}/Osmeric.m COPYONLY)
  # The tiled and file functions beside it, so that the folder on the path
  # gives them too; they learn the variant from the plug-in they find. The
  # file functions' TIFF reader and block reader and writer come with the
  # plug-in.
  foreach(file ${OSMERIC_TILES_FILES})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR}/host/tiles ${file})
    configure_file(${file} ${OCT_OUTPUT_DIRECTORY}/${name} COPYONLY)
  endforeach()
  osmeric_add_octave_tiff_reader(${target}_tiff OUTPUT_DIRECTORY ${OCT_OUTPUT_DIRECTORY})
  add_dependencies(${target} ${target}_tiff)
  osmeric_add_octave_block_io(${target}_blocks OUTPUT_DIRECTORY ${OCT_OUTPUT_DIRECTORY})
  add_dependencies(${target} ${target}_blocks)
endfunction()

file(GLOB OSMERIC_TILES_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/tiles/*.m
     ${PROJECT_SOURCE_DIR}/host/tiles/private/*.m)

osmeric_add_oct(osmeric_octave VARIANT volumetric OUTPUT_DIRECTORY ${OSMERIC_OCTAVE_DIR})
osmeric_add_oct(osmeric_octave_planar VARIANT planar OUTPUT_DIRECTORY ${OSMERIC_OCTAVE_DIR}/planar)

# The benchmark's floor, a trivial native plug-in (not shipped):
# octave-cli -q -H --norc bench/octave/octave_bench.m build/octave build/octave-bench
# Its huge-page advice is the plug-in's, with the call plan and threads it uses.
add_library(osmeric_octave_floor MODULE ${PROJECT_SOURCE_DIR}/bench/octave/octave_floor.cpp)
target_include_directories(osmeric_octave_floor SYSTEM PRIVATE ${OSMERIC_OCTAVE_INCLUDE_DIR})
target_link_libraries(osmeric_octave_floor PRIVATE osmeric_term
  ${OSMERIC_OCTINTERP_LIBRARY} ${OSMERIC_LIBOCTAVE_LIBRARY})
set_target_properties(osmeric_octave_floor PROPERTIES
  PREFIX "" OUTPUT_NAME octave_floor SUFFIX ${OSMERIC_OCTAVE_SUFFIX}
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/octave-bench
  SKIP_BUILD_RPATH ON CXX_VISIBILITY_PRESET default)

# The Octave package, in Octave's own layout, so that
#   pkg install osmeric-<version>.tar.gz; pkg load osmeric
# builds and loads the volumetric Osmeric.oct on a machine with Octave, its
# development files and CImg. Its src/Makefile repeats this build's sources
# and per-file flags, taken from the targets so that the two cannot drift.
set(OSMERIC_VERSION ${PROJECT_VERSION})
string(TIMESTAMP OSMERIC_PACKAGE_DATE "%Y-%m-%d" UTC)
set(_osmeric_package osmeric-${OSMERIC_VERSION})
set(_osmeric_package_work ${PROJECT_BINARY_DIR}/octave-package)
set(OSMERIC_OCTAVE_PACKAGE ${_osmeric_package_work}/${_osmeric_package}.tar.gz)

get_target_property(_osmeric_term_sources osmeric_term SOURCES)
get_target_property(_osmeric_mapping_sources osmeric_mapping SOURCES)
set(_osmeric_binding_sources ${_osmeric_mapping_sources} host/octave/octave_value_source.cpp
    host/octave/octave_result.cpp host/octave/octave_interrupt.cpp host/octave/octave_messages.cpp)
set(OSMERIC_PACKAGE_OBJECTS "")
set(OSMERIC_PACKAGE_RULES "")
foreach(source ${_osmeric_term_sources} ${_osmeric_binding_sources} host/octave/Osmeric_octave.cpp)
  string(REGEX REPLACE "\\.cpp$" ".o" object ${source})
  if(source STREQUAL "host/octave/Osmeric_octave.cpp")
    set(flags "-DOSMERIC_PLANAR=0")  # the installer function must be seen
  else()
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    list(JOIN options " " options)
    set(flags "$(HIDDEN) ${options}")
  endif()
  string(APPEND OSMERIC_PACKAGE_OBJECTS " ${object}")
  string(APPEND OSMERIC_PACKAGE_RULES "${object}: ${source}\n\t$(call compile,$<,${flags})\n\n")
endforeach()
# The plug-in's link options of the deliverable table, with the export list
# beside the Makefile.
get_filename_component(_osmeric_export_name ${OSMERIC_OCTAVE_EXPORT_FILE} NAME)
set(OSMERIC_PACKAGE_LINK_OPTIONS "")
foreach(option ${OSMERIC_OCTAVE_PLUGIN_LINK_OPTIONS})
  string(REPLACE "LINKER:" "-Wl," option "${option}")
  string(REPLACE "${OSMERIC_OCTAVE_EXPORT_FILE}" "${_osmeric_export_name}" option "${option}")
  string(APPEND OSMERIC_PACKAGE_LINK_OPTIONS " ${option}")
endforeach()
set(OSMERIC_PACKAGE_EXPORT_FILE ${_osmeric_export_name})
list(JOIN OSMERIC_EXACT_FLOAT_OPTIONS " " OSMERIC_PACKAGE_EXACT_FLOAT_FLAGS)
configure_file(${PROJECT_SOURCE_DIR}/host/octave/package/Makefile.in
  ${_osmeric_package_work}/Makefile @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/host/octave/package/DESCRIPTION.in
  ${_osmeric_package_work}/DESCRIPTION @ONLY)

add_custom_command(OUTPUT ${OSMERIC_OCTAVE_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${_osmeric_package_work}
          -DNAME=${_osmeric_package} -DHELP_HEADER=${_osmeric_octave_help}
          -DHELP_FILE=${OSMERIC_HELP_FILE}
          -DEXPORT_FILE=${OSMERIC_OCTAVE_EXPORT_FILE}
          -DSET_LIST=${OSMERIC_INSTRUCTION_SET_LIST_DIR}/instruction_set_list.h
          -P ${PROJECT_SOURCE_DIR}/cmake/octave_package.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/octave_package.cmake ${_osmeric_octave_help}
          ${_osmeric_package_work}/Makefile ${_osmeric_package_work}/DESCRIPTION
          ${PROJECT_SOURCE_DIR}/host/octave/package/INDEX
          ${PROJECT_SOURCE_DIR}/host/octave/package/COPYING
          ${OSMERIC_TILES_FILES}
          ${PROJECT_SOURCE_DIR}/host/tiles/tiff/tiff_stack.h
          ${PROJECT_SOURCE_DIR}/host/tiles/tiff/tiff_stack.cpp
          ${PROJECT_SOURCE_DIR}/host/tiles/tiff/osmericTiff_octave.cpp
          ${OSMERIC_TIFF_EXPORT_FILE}
          ${PROJECT_SOURCE_DIR}/host/tiles/blocks/block_io.h
          ${PROJECT_SOURCE_DIR}/host/tiles/blocks/block_io.cpp
          ${PROJECT_SOURCE_DIR}/host/tiles/blocks/osmericBlocks_octave.cpp
          ${OSMERIC_BLOCKS_EXPORT_FILE}
          ${OSMERIC_HELP_FILE}  # its test and demo blocks
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${OSMERIC_OCTAVE_EXPORT_FILE}
          ${OSMERIC_INSTRUCTION_SET_LIST_DIR}/instruction_set_list.h
          osmeric_octave  # rebuilt whenever the plug-in's sources change
  COMMENT "Octave package ${_osmeric_package}.tar.gz"
  VERBATIM)
add_custom_target(osmeric_octave_package ALL DEPENDS ${OSMERIC_OCTAVE_PACKAGE})
