# Linux on 32-bit x86 (i686), cross-built with Debian's g++-i686-linux-gnu;
# the tests run on this machine (an x86-64 kernel runs 32-bit x86 programs).
#   cmake -S . -B build-i686 --toolchain cmake/toolchains/i686-linux-gnu.cmake -DRASTREL_BUILD_TESTS=ON
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RASTREL_CROSS_TRIPLET i686-linux-gnu)
# No emulator: ctest runs the tests itself.
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
