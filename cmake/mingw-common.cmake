set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QUORVEL_MINGW_TRIPLE})

# The compiler's thread model: the toolchain file may choose win32, whose C++
# runtime calls the Windows thread functions itself and so links no winpthread;
# posix (the default) is the one with std::thread, which the tests use.
if(NOT QUORVEL_MINGW_THREADS)
  set(QUORVEL_MINGW_THREADS posix)
endif()
set(CMAKE_C_COMPILER   ${QUORVEL_MINGW_TRIPLE}-gcc-${QUORVEL_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${QUORVEL_MINGW_TRIPLE}-g++-${QUORVEL_MINGW_THREADS})
set(CMAKE_RC_COMPILER  ${QUORVEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

# No MinGW runtime DLL ships: libgcc and libstdc++ (and winpthread, for the
# posix thread model) are linked in.
# No time stamps in the PE headers, so builds are byte-for-byte repeatable.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# ctest runs the test programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/winerun)
