# Cross build for arm64 Linux with Debian's GCC (package g++-aarch64-linux-gnu),
# its tests run under user-mode emulation (package qemu-user): the NEON
# baseline tested for bits on the processor of Apple silicon. No host ships
# this build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
find_program(CMAKE_C_COMPILER NAMES aarch64-linux-gnu-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES aarch64-linux-gnu-g++ REQUIRED)
find_program(OSMERIC_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${OSMERIC_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
