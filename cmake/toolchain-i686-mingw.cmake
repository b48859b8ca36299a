# 32-bit Windows (PE32) cross build with MinGW-w64; the deliverables ship from this one.
set(QUORVEL_MINGW_TRIPLE i686-w64-mingw32)
set(QUORVEL_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
