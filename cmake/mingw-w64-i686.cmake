# Cross build of the 32-bit Windows plug-in with Debian's MinGW-w64 for i686
# (package g++-mingw-w64-i686-win32).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(OSMERIC_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
