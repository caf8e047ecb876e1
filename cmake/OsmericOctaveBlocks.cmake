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
  osmeric_add_octave_function(${target} NAME osmericBlocks
    SOURCE ${PROJECT_SOURCE_DIR}/host/tiles/blocks/osmericBlocks_octave.cpp
    CORE osmeric_block_io EXPORT_FILE ${OSMERIC_BLOCKS_EXPORT_FILE}
    OUTPUT_DIRECTORY ${BLOCK_IO_OUTPUT_DIRECTORY})
endfunction()
