# The 64-bit build: the DLL for 64-bit update programs, and the build the
# tests run from. The posix thread model, since GoogleTest needs std::mutex,
# which GCC 12 has only with that model; the DLL links no thread library
# either way (see toolchain-i686.cmake for the 32-bit one).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# BOTH, so that a package installed outside the sysroot (CMAKE_PREFIX_PATH) is found.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
