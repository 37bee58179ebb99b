# The files of src/platform/ this system compiles, in RASTREL_PLATFORM_SOURCES.
#
# The interfaces are src/platform/*.h; what every system shares is plain
# C++ beside them. Each system's side is a folder of its own: posix/ for
# every POSIX system, windows/ for Windows, and linux/ for the services
# that Linux has calls of its own for, in the place of their plain POSIX
# forms. RASTREL_PORTABLE takes the plain forms on Linux too, so that the
# POSIX side is built and tested there.
set(rastrel_platform_shared
  cgroup_quota.cpp
  job_cpu_rate.cpp
  temp_name.cpp
  utf16.cpp)

# Every POSIX system.
set(rastrel_platform_posix
  posix/broken_pipe.cpp
  posix/destination.cpp
  posix/durability.cpp
  posix/file_io.cpp
  posix/file_map.cpp
  posix/interrupt.cpp
  posix/process.cpp
  posix/system_error.cpp
  posix/thread.cpp)

# The CPU count and the file-system extras: Linux's own calls, or the
# plain POSIX forms.
set(rastrel_platform_linux
  linux/cpu_count.cpp
  linux/fs_extras.cpp)
set(rastrel_platform_posix_plain
  posix/cpu_count.cpp
  posix/fs_extras.cpp)

set(rastrel_platform_windows
  windows/broken_pipe.cpp
  windows/cpu_count.cpp
  windows/destination.cpp
  windows/durability.cpp
  windows/file_io.cpp
  windows/file_map.cpp
  windows/interrupt.cpp
  windows/process.cpp
  windows/system_error.cpp
  windows/thread.cpp
  windows/wide_path.cpp)

if(WIN32)
  set(rastrel_platform_files ${rastrel_platform_windows})
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT RASTREL_PORTABLE)
  set(rastrel_platform_files ${rastrel_platform_posix} ${rastrel_platform_linux})
else()
  set(rastrel_platform_files ${rastrel_platform_posix} ${rastrel_platform_posix_plain})
endif()

set(RASTREL_PLATFORM_SOURCES "")
foreach(file IN LISTS rastrel_platform_shared rastrel_platform_files)
  list(APPEND RASTREL_PLATFORM_SOURCES "${PROJECT_SOURCE_DIR}/src/platform/${file}")
endforeach()
