# Linux on 64-bit RISC-V (riscv64), cross-built with Debian's
# g++-riscv64-linux-gnu; the tests run under qemu-user (qemu-riscv64).
#   cmake -S . -B build-riscv64 --toolchain cmake/toolchains/riscv64-linux-gnu.cmake -DRASTREL_BUILD_TESTS=ON
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(RASTREL_CROSS_TRIPLET riscv64-linux-gnu)
set(RASTREL_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
