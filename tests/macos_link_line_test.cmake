cmake_minimum_required(VERSION 3.21)
# cmake -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -P macos_link_line_test.cmake
# The macOS plug-ins' build as a Mac's own compiler would run it: configure
# the project for Darwin with this machine's compiler (never run) and read
# the link lines that the build would use, for each processor. The
# compiler's ABI is not detected for the other system, so its pointer size
# is given. (The presets macos-x64 and macos-arm64 build the bundles for
# real, and tests/check_macos_plugin_binary.sh reads them.)
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
foreach(row "x86_64;10.8;.mexmaci64" "arm64;11.0;.mexmaca64")
list(GET row 0 arch)
list(GET row 1 oldest)
list(GET row 2 suffix)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DCMAKE_SYSTEM_NAME=Darwin
          -DCMAKE_SYSTEM_VERSION=21.6.0 -DCMAKE_OSX_SYSROOT=/
          -DCMAKE_USER_MAKE_RULES_OVERRIDE=${SOURCE_DIR}/cmake/macos_platform_rules.cmake
          -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON -DCMAKE_SIZEOF_VOID_P=8
          -DCMAKE_SYSTEM_PROCESSOR=${arch}
          -DOSMERIC_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
  RESULT_VARIABLE configured OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring for Darwin on ${arch} failed:\n${log}")
endif()

function(expect_in file what)
  file(READ ${WORK_DIR}/${file} text)
  expect_contains(${file} "${text}" "${what}")
endfunction()

# The deliverable: the planar variant at the top, a bundle for the processor
# and its oldest macOS, exporting _mexFunction alone, naming the three host
# libraries through our stubs of them, which bear the host's install names.
set(plugin CMakeFiles/osmeric_planar.dir/link.txt)
foreach(what "-bundle" "-arch ${arch}" "-mmacosx-version-min=${oldest}"
             "-Wl,-exported_symbols_list,${SOURCE_DIR}/cmake/mex.exports" "-Wl,-undefined,error"
             "-o Osmeric${suffix}" "${SOURCE_DIR}/cmake/libmx.tbd" "${SOURCE_DIR}/cmake/libmex.tbd"
             "${SOURCE_DIR}/cmake/libmat.tbd")
  expect_in(${plugin} "${what}")
endforeach()
# The export list that link names holds _mexFunction alone.
file(STRINGS ${SOURCE_DIR}/cmake/mex.exports exports)
expect_equal(mex.exports "${exports}" "_mexFunction")
expect_in(CMakeFiles/osmeric_planar.dir/flags.make "-DOSMERIC_CATCH_AT_GATEWAY=0 -DOSMERIC_PLANAR=1")
expect_in(CMakeFiles/osmeric_term.dir/flags.make "-arch ${arch} -mmacosx-version-min=${oldest}")
# The stand-ins bear the host libraries' install names, so the bundle loads
# them through the run-time search path.
foreach(lib mx mex mat)
  expect_in(testhost/CMakeFiles/osmeric_host_${lib}.dir/link.txt "-install_name @rpath/lib${lib}.dylib")
endforeach()
# The volumetric variant is built too, beside it, for the tests alone.
expect_in(CMakeFiles/osmeric_volumetric.dir/flags.make "-DOSMERIC_PLANAR=0")
expect_in(CMakeFiles/osmeric_volumetric.dir/build.make "volumetric/Osmeric${suffix}")
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
expect_verdict("macOS plug-in build")
