# Cross build of the Intel macOS plug-in, Osmeric.mexmaci64 (cmake/macos.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OSMERIC_MACOS_HEADERS x86_64)
set(CMAKE_OSX_DEPLOYMENT_TARGET 10.8 CACHE STRING "")
include(${CMAKE_CURRENT_LIST_DIR}/macos.cmake)
