# Linux on 32-bit Arm with hardware floating point (armhf), cross-built with
# Debian's g++-arm-linux-gnueabihf; the tests run under qemu-user (qemu-arm).
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake -DRASTREL_BUILD_TESTS=ON
set(CMAKE_SYSTEM_PROCESSOR arm)
set(RASTREL_CROSS_TRIPLET arm-linux-gnueabihf)
set(RASTREL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
