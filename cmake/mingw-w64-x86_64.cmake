# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the
# POSIX thread model, which std::thread and std::mutex need). Programs are linked statically,
# so each .exe runs alone, without the compiler's DLLs beside it.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# A Qt 6 for Windows (a mingw build) is found under -DCMAKE_FIND_ROOT_PATH=<its folder>, with
# -DQT_HOST_PATH=<a Qt of the same version for this machine>; without one the windows are
# left out.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Release is -O2 as in RelWithDebInfo, without the debug information that makes the build and
# the static programs slow and big: at -O3 g++ 12 gives false -Wrestrict warnings inside
# std::string.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the Release build")

# Tests and tools run under wine when CTest or a script asks for the emulator.
find_program(SERVO_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(SERVO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SERVO_WINE})
endif()
