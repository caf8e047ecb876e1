# One helper for every plug-in: a MODULE named Osmeric with the platform's
# suffix, exporting mexFunction alone, linked against the host's libraries.
# What differs per platform comes from cmake/deliverables.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/deliverables.cmake)
osmeric_platform_key(${CMAKE_SYSTEM_NAME} "${CMAKE_SYSTEM_PROCESSOR}" "${CMAKE_SIZEOF_VOID_P}"
  OSMERIC_PLATFORM)
osmeric_deliverable(${OSMERIC_PLATFORM} OSMERIC_DELIVERABLE)

# The host libraries a plug-in links: on Windows an import library made from
# our own list of libmx.dll's functions, on macOS our own stubs of the three
# libraries (cmake/lib*.tbd, with the host's @rpath install names), elsewhere
# the test host's libraries, which stand in for the host's.
if(WIN32)
  set(_osmeric_mx_import ${PROJECT_BINARY_DIR}/host-import/libmx.dll.a)
  # dlltool names the library's symbols after the output path: a name alone
  # keeps the build folder out of the plug-in's symbol table.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/host-import)
  add_custom_command(OUTPUT ${_osmeric_mx_import}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_CURRENT_LIST_DIR}/libmx.def
            --dllname libmx.dll --output-lib libmx.dll.a
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/host-import
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/libmx.def
    COMMENT "Import library for the host's libmx.dll"
    VERBATIM)
  add_custom_target(osmeric_mx_import_lib DEPENDS ${_osmeric_mx_import})
  add_library(osmeric_mx_import UNKNOWN IMPORTED)
  set_target_properties(osmeric_mx_import PROPERTIES IMPORTED_LOCATION ${_osmeric_mx_import})
  add_dependencies(osmeric_mx_import osmeric_mx_import_lib)
  set(OSMERIC_HOST_LINK_mx osmeric_mx_import)
elseif(APPLE)
  foreach(lib mx mex mat)
    set(OSMERIC_HOST_LINK_${lib} ${CMAKE_CURRENT_LIST_DIR}/lib${lib}.tbd)
  endforeach()
else()
  foreach(lib mx mex mat)
    set(OSMERIC_HOST_LINK_${lib} osmeric_host_${lib})
  endforeach()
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
  target_compile_definitions(${target} PRIVATE
    OSMERIC_PLANAR=${planar}
    OSMERIC_CATCH_AT_GATEWAY=${OSMERIC_DELIVERABLE_CATCH_AT_GATEWAY})
  target_link_libraries(${target} PRIVATE osmeric_mex_binding)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME Osmeric
    SUFFIX ${OSMERIC_DELIVERABLE_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${MEX_OUTPUT_DIRECTORY}
    SKIP_BUILD_RPATH ON)

  if(WIN32)
    # A .def source is the export list of a MinGW DLL.
    target_sources(${target} PRIVATE ${OSMERIC_DELIVERABLE_EXPORT_FILE})
  else()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${OSMERIC_DELIVERABLE_EXPORT_FILE})
  endif()
  target_link_options(${target} PRIVATE ${OSMERIC_DELIVERABLE_PLUGIN_LINK_OPTIONS})
  foreach(lib ${OSMERIC_DELIVERABLE_HOST_LIBRARIES})
    target_link_libraries(${target} PRIVATE ${OSMERIC_HOST_LINK_${lib}})
  endforeach()
endfunction()
