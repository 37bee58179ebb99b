# The files of src/platform/ this system compiles, in RASTREL_PLATFORM_SOURCES.
#
# Each facility has a file per system, named by it: FACILITY_posix.cpp for
# every POSIX system, FACILITY_linux.cpp where Linux has calls of its own,
# FACILITY_win.cpp for Windows. On Linux a FACILITY_linux.cpp takes the
# place of the FACILITY_posix.cpp of the same facility, unless
# RASTREL_PORTABLE asks for POSIX.1-2008 calls only. Files with no system
# in their name are plain C++ and serve everywhere.
file(GLOB rastrel_platform_all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/*.cpp)
set(RASTREL_PLATFORM_SOURCES "")
set(rastrel_linux_forms OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT RASTREL_PORTABLE)
  set(rastrel_linux_forms ON)
endif()
foreach(file IN LISTS rastrel_platform_all)
  get_filename_component(name "${file}" NAME_WE)
  if(name MATCHES "_(posix|linux|win)$")
    set(system "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "_(posix|linux|win)$" "" facility "${name}")
    if(WIN32)
      if(system STREQUAL "win")
        list(APPEND RASTREL_PLATFORM_SOURCES "${file}")
      endif()
    elseif(system STREQUAL "linux")
      if(rastrel_linux_forms)
        list(APPEND RASTREL_PLATFORM_SOURCES "${file}")
      endif()
    elseif(system STREQUAL "posix")
      if(NOT (rastrel_linux_forms AND EXISTS "${PROJECT_SOURCE_DIR}/src/platform/${facility}_linux.cpp"))
        list(APPEND RASTREL_PLATFORM_SOURCES "${file}")
      endif()
    endif()
  else()
    list(APPEND RASTREL_PLATFORM_SOURCES "${file}")
  endif()
endforeach()
