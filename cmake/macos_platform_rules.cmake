# What CMake's Darwin platform files set on a Mac from its system version,
# which a Linux machine cannot tell them: every macOS from 10.5 on takes
# run-time search paths.
set(CMAKE_SHARED_LIBRARY_RUNTIME_C_FLAG "-Wl,-rpath,")
set(CMAKE_SHARED_LIBRARY_RUNTIME_CXX_FLAG "-Wl,-rpath,")
