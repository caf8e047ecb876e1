# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DNAME=osmeric-<version> -DHELP_HEADER=...
#       -DHELP_FILE=... -DEXPORT_FILE=... -DSET_LIST=...
#       -P octave_package.cmake
# Lays out the Octave package in WORK_DIR/NAME and packs it as NAME.tar.gz:
# DESCRIPTION, INDEX, COPYING, NEWS (CHANGELOG.md, which "news osmeric" shows), inst/ with the .m functions and their private
# helpers, and src/ with the Makefile that pkg runs, the sources it builds,
# the generated help and list of instruction sets.
set(root ${WORK_DIR}/${NAME})
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/src/term ${root}/src/host/octave ${root}/src/host/tiles/tiff
                    ${root}/src/host/tiles/blocks)
file(COPY ${WORK_DIR}/DESCRIPTION ${SOURCE_DIR}/host/octave/package/INDEX
          ${SOURCE_DIR}/host/octave/package/COPYING DESTINATION ${root})
file(COPY_FILE ${SOURCE_DIR}/CHANGELOG.md ${root}/NEWS)
file(COPY ${WORK_DIR}/Makefile ${EXPORT_FILE} ${HELP_HEADER} ${SET_LIST} DESTINATION ${root}/src)
# pkg installs src/*tst beside the plug-in, where "test Osmeric" and "demo
# Osmeric" find the %! blocks of the help file.
file(COPY_FILE ${HELP_FILE} ${root}/src/Osmeric.cc-tst)
file(GLOB term ${SOURCE_DIR}/term/*.h ${SOURCE_DIR}/term/*.cpp)
file(COPY ${term} DESTINATION ${root}/src/term)
file(GLOB host ${SOURCE_DIR}/host/*.h ${SOURCE_DIR}/host/host_messages.cpp
                ${SOURCE_DIR}/host/host_array.cpp)
file(COPY ${host} DESTINATION ${root}/src/host)
file(GLOB octave ${SOURCE_DIR}/host/octave/*.h ${SOURCE_DIR}/host/octave/*.cpp)
file(COPY ${octave} DESTINATION ${root}/src/host/octave)
# OsmericFile's TIFF reader and its export list.
file(GLOB tiff ${SOURCE_DIR}/host/tiles/tiff/*.h ${SOURCE_DIR}/host/tiles/tiff/*.cpp)
file(COPY ${tiff} DESTINATION ${root}/src/host/tiles/tiff)
file(COPY ${SOURCE_DIR}/cmake/osmericTiff.map DESTINATION ${root}/src)
# Its block reader and writer and their export list.
file(GLOB blocks ${SOURCE_DIR}/host/tiles/blocks/*.h ${SOURCE_DIR}/host/tiles/blocks/*.cpp)
file(COPY ${blocks} DESTINATION ${root}/src/host/tiles/blocks)
file(COPY ${SOURCE_DIR}/cmake/osmericBlocks.map DESTINATION ${root}/src)
# The tiled and file functions, with their private helpers, as Octave code.
file(GLOB tiles ${SOURCE_DIR}/host/tiles/*.m)
file(COPY ${tiles} ${SOURCE_DIR}/host/tiles/private DESTINATION ${root}/inst)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${NAME}.tar.gz ${NAME}
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not pack ${NAME}.tar.gz")
endif()
