cmake_minimum_required(VERSION 3.21)
# cmake -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -P product_includes_test.cmake
# The product code, term/ and host/, includes nothing of the code around it:
# tests/, testhost/, bench/, fuzz/. The repository's root is the product
# targets' include directory, so the compiler alone would not notice.

# The include lines under root's term/ and host/ that reach those folders.
function(find_leaks root out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${root}/term/* ${root}/host/*)
  set(leaks "")
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines
      REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?(tests|testhost|bench|fuzz)/")
    file(RELATIVE_PATH name ${root} ${file})
    foreach(line IN LISTS lines)
      list(APPEND leaks "${name}: ${line}")
    endforeach()
  endforeach()
  set(${out} "${leaks}" PARENT_SCOPE)
endfunction()

# First on a tree that leaks in every spelling, so that the check is seen
# to catch them.
set(spellings "#include \"tests/reference_term.h\"" "  #  include <tests/image_testing.h>"
              "#include \"../tests/footprint_members.h\"" "#include \"testhost/mx_test_host.h\""
              "#include \"bench/limit_probe.h\"" "#include \"fuzz/corpus.h\"")
file(REMOVE_RECURSE ${WORK_DIR})
set(i 0)
foreach(spelling IN LISTS spellings)
  math(EXPR i "${i} + 1")
  file(WRITE ${WORK_DIR}/host/octave/leak${i}.h "#pragma once\n${spelling}\n")
endforeach()
file(WRITE ${WORK_DIR}/term/clean.h "#pragma once\n#include \"term/footprint.h\"\n// tests/ \n")
find_leaks(${WORK_DIR} leaks)
list(LENGTH leaks found)
list(LENGTH spellings expected)
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT found EQUAL expected)
  message(FATAL_ERROR "the check found ${found} of ${expected} leaking includes:\n${leaks}")
endif()

find_leaks(${SOURCE_DIR} leaks)
if(leaks)
  list(JOIN leaks "\n" leaks)
  message(FATAL_ERROR "product code includes test code:\n${leaks}")
endif()
message(STATUS "term/ and host/ include no test code")
