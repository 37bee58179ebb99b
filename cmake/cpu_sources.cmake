# The files that hold the vector forms of the pixel loops and the CPU
# query, by processor, in RASTREL_CPU_SOURCES.
#
# Each of src/cpu/, src/ops/ and src/bitmap/ has a file per processor: the
# x86-64 one (vector forms by SSE2, SSSE3, AVX2 and AVX-512, chosen at run
# time) and the plain one for every other processor, whose loops are the
# portable C++ forms alone. RASTREL_PLAIN_LOOPS builds the plain files on
# x86-64 too, to check that program there.
option(RASTREL_PLAIN_LOOPS "Build the plain pixel loops alone, without the vector forms" OFF)

set(rastrel_cpu_x86 OFF)
if(NOT RASTREL_PLAIN_LOOPS AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(rastrel_cpu_x86 ON)
endif()

if(rastrel_cpu_x86)
  set(RASTREL_CPU_SOURCES
    src/cpu/cpu_paths_x86.cpp
    src/ops/ope_forms_x86.cpp
    src/bitmap/decode_forms_x86.cpp)
  # MinGW's compiler does not align the stack for 64-byte vectors, so the
  # AVX-512 forms are never chosen there.
  if(WIN32)
    set_source_files_properties(src/cpu/cpu_paths_x86.cpp PROPERTIES COMPILE_DEFINITIONS RASTREL_NO_512_BIT_FORMS=1)
  endif()
else()
  set(RASTREL_CPU_SOURCES
    src/cpu/cpu_paths_plain.cpp
    src/ops/ope_forms_plain.cpp
    src/bitmap/decode_forms_plain.cpp)
endif()
list(APPEND RASTREL_CPU_SOURCES src/cpu/cpu_paths.cpp)
