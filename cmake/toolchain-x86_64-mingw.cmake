# 64-bit Windows cross build of the same sources. The tests run on this one: on
# machines whose kernel cannot run 32-bit Linux code, 32-bit Wine only runs under
# user-mode emulation, which is far too slow for the whole suite.
set(QUORVEL_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
