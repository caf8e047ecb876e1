cmake_minimum_required(VERSION 3.21)
# cmake -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -P macos_link_line_test.cmake
# The macOS plug-in cannot be built here, but its build can be generated:
# configure the project for Darwin with this machine's compiler (never run)
# and read the link lines that the build would use. The compiler's ABI is
# not detected for the other system, so its pointer size is given.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DCMAKE_SYSTEM_NAME=Darwin
          -DCMAKE_SYSTEM_VERSION=21.6.0 -DCMAKE_OSX_SYSROOT=/
          -DCMAKE_USER_MAKE_RULES_OVERRIDE=${SOURCE_DIR}/cmake/macos_platform_rules.cmake
          -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON -DCMAKE_SIZEOF_VOID_P=8
          -DOSMERIC_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
  RESULT_VARIABLE configured OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring for Darwin failed:\n${log}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
function(expect_in file what)
  file(READ ${WORK_DIR}/${file} text)
  expect_contains(${file} "${text}" "${what}")
endfunction()

# The deliverable: the planar variant at the top, a bundle for x86-64 and
# macOS 10.8, exporting _mexFunction alone, naming the three host libraries.
set(plugin CMakeFiles/osmeric_planar.dir/link.txt)
foreach(what "-bundle" "-arch x86_64" "-mmacosx-version-min=10.8"
             "-Wl,-exported_symbols_list,${SOURCE_DIR}/cmake/mex.exports" "-Wl,-undefined,error"
             "-o Osmeric.mexmaci64" "testhost/libmx.dylib" "testhost/libmex.dylib"
             "testhost/libmat.dylib")
  expect_in(${plugin} "${what}")
endforeach()
# The export list that link names holds _mexFunction alone.
file(STRINGS ${SOURCE_DIR}/cmake/mex.exports exports)
expect_equal(mex.exports "${exports}" "_mexFunction")
expect_in(CMakeFiles/osmeric_planar.dir/flags.make "-DOSMERIC_CATCH_AT_GATEWAY=0 -DOSMERIC_PLANAR=1")
expect_in(CMakeFiles/osmeric_term.dir/flags.make "-arch x86_64 -mmacosx-version-min=10.8")
# The stand-ins bear the host libraries' install names, so the bundle loads
# them through the run-time search path.
foreach(lib mx mex mat)
  expect_in(testhost/CMakeFiles/osmeric_host_${lib}.dir/link.txt "-install_name @rpath/lib${lib}.dylib")
endforeach()
# The volumetric variant is built too, beside it, for the tests alone.
expect_in(CMakeFiles/osmeric_volumetric.dir/flags.make "-DOSMERIC_PLANAR=0")
expect_in(CMakeFiles/osmeric_volumetric.dir/build.make "volumetric/Osmeric.mexmaci64")

file(REMOVE_RECURSE ${WORK_DIR})
expect_verdict("macOS plug-in build")
