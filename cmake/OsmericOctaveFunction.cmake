# osmeric_add_octave_function(target NAME name SOURCE gateway.cpp CORE lib
#                             EXPORT_FILE map OUTPUT_DIRECTORY dir)
# One Octave function of the file functions (osmericTiff, osmericBlocks):
# its gateway over a core without a host, laid out as name.oct beside
# OsmericFile.m, exporting only what the map names and leaving nothing
# undefined but what Octave's libraries hold.
function(osmeric_add_octave_function target)
  cmake_parse_arguments(FN "" "NAME;SOURCE;CORE;EXPORT_FILE;OUTPUT_DIRECTORY" "" ${ARGN})
  add_library(${target} MODULE ${FN_SOURCE})
  target_include_directories(${target} SYSTEM PRIVATE ${OSMERIC_OCTAVE_INCLUDE_DIR})
  target_link_libraries(${target} PRIVATE ${FN_CORE})
  foreach(lib ${OSMERIC_OCTAVE_HOST_LIBRARIES})
    target_link_libraries(${target} PRIVATE ${OSMERIC_OCTAVE_LINK_${lib}})
  endforeach()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${FN_NAME} SUFFIX ${OSMERIC_OCTAVE_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${FN_OUTPUT_DIRECTORY}
    SKIP_BUILD_RPATH ON CXX_VISIBILITY_PRESET default)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${FN_EXPORT_FILE}"
                      "LINKER:--no-undefined")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${FN_EXPORT_FILE})
endfunction()
