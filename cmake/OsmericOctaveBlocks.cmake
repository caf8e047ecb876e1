# osmericBlocks.oct, OsmericFile's reader and writer of large blocks
# (host/tiles/blocks/): a block read or written on all the CPUs the process
# may use, on a thread of its own while the next tile is computed. Laid out
# beside OsmericFile.m in each Octave folder of the build tree; where it is
# missing, OsmericFile reads and writes in Octave, one step after another.
find_package(Threads REQUIRED)

# The reader and writer's core, without a host.
add_library(osmeric_block_io STATIC ${PROJECT_SOURCE_DIR}/host/tiles/blocks/block_io.cpp
                                    ${PROJECT_SOURCE_DIR}/term/thread_count.cpp)
target_include_directories(osmeric_block_io PUBLIC ${PROJECT_SOURCE_DIR}/host/tiles/blocks
                                                   ${PROJECT_SOURCE_DIR})
target_link_libraries(osmeric_block_io PUBLIC Threads::Threads)
set_target_properties(osmeric_block_io PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(OSMERIC_BLOCKS_EXPORT_FILE ${PROJECT_SOURCE_DIR}/cmake/osmericBlocks.map)

# osmeric_add_octave_block_io(target OUTPUT_DIRECTORY dir)
function(osmeric_add_octave_block_io target)
  cmake_parse_arguments(BLOCK_IO "" "OUTPUT_DIRECTORY" "" ${ARGN})
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/host/tiles/blocks/osmericBlocks_octave.cpp)
  target_include_directories(${target} SYSTEM PRIVATE ${OSMERIC_OCTAVE_INCLUDE_DIR})
  target_link_libraries(${target} PRIVATE osmeric_block_io)
  foreach(lib ${OSMERIC_OCTAVE_HOST_LIBRARIES})
    target_link_libraries(${target} PRIVATE ${OSMERIC_OCTAVE_LINK_${lib}})
  endforeach()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME osmericBlocks SUFFIX ${OSMERIC_OCTAVE_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${BLOCK_IO_OUTPUT_DIRECTORY}
    SKIP_BUILD_RPATH ON CXX_VISIBILITY_PRESET default)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${OSMERIC_BLOCKS_EXPORT_FILE}"
                      "LINKER:--no-undefined")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${OSMERIC_BLOCKS_EXPORT_FILE})
endfunction()
