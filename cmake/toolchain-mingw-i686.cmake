# Windows, 32-bit, the default Windows build: the common MinGW-w64 cross build.
set(QX40_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
