# cmake -DHELP=<Osmeric.m> -DOUTPUT=<header> -P octave_help.cmake
# The help of a native Octave function is its docstring, not an .m beside
# it: this writes the first comment block of Osmeric.m, the one help source,
# into a header as a C++ string, so that the text exists once.
file(READ ${HELP} source)
# Lists split at ";": hide them while the file is cut into lines.
string(REPLACE ";" "<semicolon>" source "${source}")
string(REPLACE "\n" ";" lines "${source}")
set(text "")
set(in_block OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^%")
    set(in_block ON)
    string(REGEX REPLACE "^% ?" "" body "${line}")
    string(APPEND text "${body}\n")
  elseif(in_block)
    break()
  endif()
endforeach()
string(REPLACE "<semicolon>" ";" text "${text}")
if(text STREQUAL "")
  message(FATAL_ERROR "${HELP} holds no help block")
endif()
# The header ships in the Octave package: it names no build path.
file(WRITE ${OUTPUT}.tmp
  "// Generated from host/Osmeric.m: edit that file, not this one.\n"
  "#pragma once\n"
  "static const char kOsmericHelp[] = R\"osmeric_help(${text})osmeric_help\";\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
