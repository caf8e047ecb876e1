# osmericTiff.oct, the TIFF reader of OsmericFile (host/tiles/tiff/): libtiff
# behind one Octave function, laid out beside OsmericFile.m in each Octave
# folder of the build tree. Octave's own imread misreads float, int16 and
# uint32 TIFF, so the slices of a folder or the pages of a stack are read
# here; the Octave package builds it as well (host/octave/package/Makefile.in).
find_package(TIFF)
if(NOT TIFF_FOUND)
  message(FATAL_ERROR "libtiff's development files were not found: the Octave plug-ins' TIFF "
                      "reader needs them (Debian: libtiff-dev; scripts/install-deps.sh demo)")
endif()

# The reader's core, without a host: what the gateway of each folder links.
add_library(osmeric_tiff_stack STATIC ${PROJECT_SOURCE_DIR}/host/tiles/tiff/tiff_stack.cpp)
target_include_directories(osmeric_tiff_stack PUBLIC ${PROJECT_SOURCE_DIR}/host/tiles/tiff)
target_link_libraries(osmeric_tiff_stack PUBLIC TIFF::TIFF)

set(OSMERIC_TIFF_EXPORT_FILE ${PROJECT_SOURCE_DIR}/cmake/osmericTiff.map)

# osmeric_add_octave_tiff_reader(target OUTPUT_DIRECTORY dir)
function(osmeric_add_octave_tiff_reader target)
  cmake_parse_arguments(TIFF_READER "" "OUTPUT_DIRECTORY" "" ${ARGN})
  osmeric_add_octave_function(${target} NAME osmericTiff
    SOURCE ${PROJECT_SOURCE_DIR}/host/tiles/tiff/osmericTiff_octave.cpp
    CORE osmeric_tiff_stack EXPORT_FILE ${OSMERIC_TIFF_EXPORT_FILE}
    OUTPUT_DIRECTORY ${TIFF_READER_OUTPUT_DIRECTORY})
endfunction()
