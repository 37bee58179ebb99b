# Keeps every source file in the build: each .cpp under src/ and each
# test_*.cpp under tests/ is named in one list of cmake/sources.cmake (a
# list of any system or processor), so that a file left out fails here
# instead of being silently not built. Every file a list names is there,
# and no file is in two lists (it would be built twice, or in the place of
# another system's).
#   cmake -DSOURCE_DIR=... -P tests/sources_check.cmake
cmake_minimum_required(VERSION 3.20)
set(lists_file "${SOURCE_DIR}/cmake/sources.cmake")
include("${lists_file}")

set(faults "")
set(named "")
get_cmake_property(variables VARIABLES)
list(FILTER variables INCLUDE REGEX "^rastrel_sources_")
list(SORT variables)
foreach(list_name IN LISTS variables)
  foreach(file IN LISTS ${list_name})
    string(MAKE_C_IDENTIFIER "${file}" key)
    if(list_of_${key} STREQUAL list_name)
      list(APPEND faults "${file}: named twice in ${list_name}")
      continue()
    elseif(DEFINED list_of_${key})
      list(APPEND faults "${file}: named in two lists, ${list_of_${key}} and ${list_name}")
      continue()
    endif()
    set(list_of_${key} "${list_name}")
    list(APPEND named "${file}")
    if(NOT EXISTS "${SOURCE_DIR}/${file}")
      list(APPEND faults "${file}: named in ${list_name}, but there is no such file")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/tests/test_*.cpp")
list(SORT files)
foreach(file IN LISTS files)
  list(FIND named "${file}" at)
  if(at EQUAL -1)
    list(APPEND faults "${file}: named in no list of cmake/sources.cmake, so no build compiles it")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The source lists miss files:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files of src/ and tests/ are each in one source list")
