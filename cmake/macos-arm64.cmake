# Cross build of the Apple-silicon macOS plug-in, Osmeric.mexmaca64
# (cmake/macos.cmake).
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(OSMERIC_MACOS_HEADERS aarch64)
set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0 CACHE STRING "")
include(${CMAKE_CURRENT_LIST_DIR}/macos.cmake)
