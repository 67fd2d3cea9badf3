# The shipped 32-bit DLL. The win32 thread model keeps winpthread out of it,
# so it imports only functions that every supported Windows version has
# (winpthread pulls in GetTickCount64, which systems before version 6 lack).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# BOTH, so that a package installed outside the sysroot (CMAKE_PREFIX_PATH) is found.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
