# What both MinGW-w64 cross builds share, for the target named by
# OSMERIC_MINGW_TRIPLE (set by the toolchain file that includes this one).
# What the deliverable itself needs from the compiler is set in
# cmake/deliverables.cmake.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${OSMERIC_MINGW_TRIPLE}-gcc-win32 ${OSMERIC_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${OSMERIC_MINGW_TRIPLE}-g++-win32 ${OSMERIC_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${OSMERIC_MINGW_TRIPLE}-windres)
find_program(CMAKE_DLLTOOL NAMES ${OSMERIC_MINGW_TRIPLE}-dlltool REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${OSMERIC_MINGW_TRIPLE}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${OSMERIC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine, in a fresh prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
