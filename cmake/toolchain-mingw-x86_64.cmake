# Windows, 64-bit: the common MinGW-w64 cross build.
set(QX40_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
