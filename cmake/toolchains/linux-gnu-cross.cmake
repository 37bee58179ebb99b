# What the Linux cross builds with Debian's compilers share: the compilers
# of the triplet RASTREL_CROSS_TRIPLET (g++-TRIPLET), headers and libraries
# from its root /usr/TRIPLET, programs linked static, and the tests run
# under RASTREL_CROSS_QEMU (Debian's qemu-user) through
# CMAKE_CROSSCOMPILING_EMULATOR, or straight on this machine when the
# toolchain names no emulator (a 32-bit x86 program runs on x86-64).
#
# Linked static for the reason aarch64-linux-gnu.cmake gives: qemu then
# needs no -L sysroot, which would hide the host's "/" from the program.
set(CMAKE_SYSTEM_NAME Linux)

set(RASTREL_CROSS_ROOT /usr/${RASTREL_CROSS_TRIPLET})
set(CMAKE_C_COMPILER ${RASTREL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${RASTREL_CROSS_TRIPLET}-g++)

# Headers and libraries from the cross root only; programs from the host.
set(CMAKE_FIND_ROOT_PATH ${RASTREL_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
if(RASTREL_CROSS_QEMU)
  find_program(RASTREL_QEMU_PROGRAM ${RASTREL_CROSS_QEMU})
  if(RASTREL_QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RASTREL_QEMU_PROGRAM})
  endif()
endif()
