# Linux on IBM Z (s390x, big-endian), cross-built with Debian's
# g++-s390x-linux-gnu; the tests run under qemu-user (qemu-s390x).
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake -DRASTREL_BUILD_TESTS=ON
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(RASTREL_CROSS_TRIPLET s390x-linux-gnu)
set(RASTREL_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
