# Windows on x86-64, cross-built with Debian's MinGW-w64 GCC (the posix
# thread model: the default win32 model has no std::thread or std::mutex),
# linked static so that the program needs only the system's own DLLs. The
# tests run under Wine (Debian's wine64), started by ctest through
# CMAKE_CROSSCOMPILING_EMULATOR, in a Wine prefix of the build's own.
#   cmake -S . -B build-windows --toolchain cmake/toolchains/mingw-w64-x86_64.cmake -DRASTREL_BUILD_TESTS=ON
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RASTREL_CROSS_ROOT /usr/x86_64-w64-mingw32)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Headers and libraries from the cross root only; programs from the host.
set(CMAKE_FIND_ROOT_PATH ${RASTREL_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll beside the
# program: the C++ runtime and the threads library are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's wine64 puts wine64 and wineserver in /usr/lib/wine (the wine
# package adds the wrappers on PATH).
find_program(RASTREL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
find_program(RASTREL_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine)
if(RASTREL_WINE AND RASTREL_WINESERVER)
  set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh
      ${CMAKE_BINARY_DIR}/wine-prefix ${RASTREL_WINE} ${RASTREL_WINESERVER})
endif()
