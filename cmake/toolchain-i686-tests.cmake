# 32-bit test programs that load the shipped DLL (built with
# toolchain-i686.cmake) under WoW64. GoogleTest needs std::mutex, which GCC
# 12 has only with the posix thread model; the DLL itself is not built here.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
