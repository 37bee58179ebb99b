# Two builds of one commit give the same bytes, wherever their folders are.
# Outside Debug builds the compiler writes the source and build folders as
# "." and "build" into what it records (__FILE__, debug information), and a
# Windows program's header carries no link time (MinGW's ld writes the time
# of the link, or SOURCE_DATE_EPOCH when set; its strip, which cpack runs,
# writes SOURCE_DATE_EPOCH or the time of the strip). The packages take
# their time stamps from SOURCE_DATE_EPOCH (see cmake/cpack_project_config.cmake).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
                      "$<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
endif()
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-Wl,--no-insert-timestamp)
endif()
