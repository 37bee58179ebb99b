# Linux on 64-bit POWER, little-endian (ppc64el), cross-built with Debian's
# g++-powerpc64le-linux-gnu; the tests run under qemu-user (qemu-ppc64le).
#   cmake -S . -B build-ppc64el --toolchain cmake/toolchains/powerpc64le-linux-gnu.cmake -DRASTREL_BUILD_TESTS=ON
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(RASTREL_CROSS_TRIPLET powerpc64le-linux-gnu)
set(RASTREL_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
