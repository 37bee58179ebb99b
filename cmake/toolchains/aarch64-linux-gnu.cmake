# Linux on 64-bit Arm, cross-built with Debian's g++-aarch64-linux-gnu; the
# tests run under qemu-user (Debian's qemu-user), started by ctest through
# CMAKE_CROSSCOMPILING_EMULATOR.
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake -DRASTREL_BUILD_TESTS=ON
#
# The programs are linked static, so that qemu needs no -L sysroot: with
# -L DIR, qemu-user looks up every absolute path in DIR first and takes
# DIR's copy where one exists. "/" always exists there, so openat(AT_FDCWD,
# "/") opens DIR itself, and a program that walks a path from "/" (as the
# destination's resolver does) finds nothing under it: every absolute
# destination then "cannot create". RASTREL_AARCH64_DYNAMIC=ON links
# dynamically and runs with -L, for builds that are never run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(RASTREL_CROSS_ROOT /usr/aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers and libraries from the cross root only; programs from the host.
set(CMAKE_FIND_ROOT_PATH ${RASTREL_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(RASTREL_QEMU_AARCH64 qemu-aarch64)
if(RASTREL_AARCH64_DYNAMIC)
  set(rastrel_qemu_args -L ${RASTREL_CROSS_ROOT})
else()
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
  set(rastrel_qemu_args)
endif()
if(RASTREL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RASTREL_QEMU_AARCH64} ${rastrel_qemu_args})
endif()
