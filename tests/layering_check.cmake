# Keeps the shape of src/: layers, bottom to top, core -> {cpu, platform}
# -> {bitmap, ops} -> engine -> cli. A file includes only its own folder and
# the folders its layer may use; no include reaches up a layer or across.
# Besides: only src/platform/ includes a system header (or one of the C++
# library's doors to the system), calls the system, reads its error code
# (errno, strerror) or asks which system it is built for, and only
# src/cli/ prints or ends the process
# (but for the handlers of the interruptions and of a store's fault, which
# end it as the signal would). Within src/platform/, the interfaces and the plain C++ beside
# them include no system's folder, and each system's folder includes only
# its own and the interfaces; linux/ stands in for parts of posix/ and may
# include its headers.
#   cmake -DSOURCE_DIR=... -P tests/layering_check.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed_core "core")
set(allowed_cpu "core;cpu")
set(allowed_platform "core;platform")
set(allowed_bitmap "core;cpu;platform;bitmap")
set(allowed_ops "core;cpu;platform;ops")
set(allowed_engine "core;cpu;platform;bitmap;ops;engine")
set(allowed_cli "core;cpu;platform;bitmap;ops;engine;cli")
# The folders of src/platform/ and the ones each may include.
set(allowed_platform_interface "")
set(allowed_platform_posix "posix")
set(allowed_platform_linux "linux;posix")
set(allowed_platform_windows "windows")
# What the compiler offers, not the system: allowed everywhere.
set(compiler_headers "immintrin.h")
# The C++ library's headers that open onto the system itself (its error
# codes, signals, files and directories, threads): src/platform/ only.
set(system_cxx_headers "cerrno;csignal;filesystem;fstream;thread")
# The system's error code as the C library keeps it and words it.
set(error_names "errno|strerror|strerror_r")
# The calls of the C and C++ libraries that reach the system through a
# header allowed everywhere (<cstdio>, <cstdlib>): files by name, the
# environment, other programs.
set(system_calls "fopen|freopen|fdopen|fileno|popen|tmpfile|tmpnam|rename|renameat|system")
string(APPEND system_calls "|getenv|secure_getenv|setenv|putenv|mkstemp|realpath")
# The calls that end the process (or make a signal end it), and the files
# outside src/cli/ that may make them: the interruption handlers.
set(ending_calls "exit|_exit|_Exit|quick_exit|abort|raise|kill|ExitProcess|TerminateProcess")
set(ending_allowed "platform/posix/interrupt.cpp;platform/windows/interrupt.cpp;platform/posix/file_map.cpp")

set(faults "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  if(NOT DEFINED allowed_${folder})
    list(APPEND faults "src/${file}: folder '${folder}' is in no layer")
    continue()
  endif()
  set(system "")
  if(folder STREQUAL "platform")
    set(system "interface")
    if(file MATCHES "^platform/([^/]+)/")
      set(system "${CMAKE_MATCH_1}")
    endif()
    if(NOT DEFINED allowed_platform_${system})
      list(APPEND faults "src/${file}: platform/${system}/ is no system's folder")
      continue()
    endif()
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${file}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/")
      list(FIND allowed_${folder} "${CMAKE_MATCH_1}" at)
      if(at EQUAL -1)
        list(APPEND faults "src/${file}: ${folder}/ includes ${CMAKE_MATCH_1}/: ${line}")
      elseif(system AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"platform/([^/\"]+)/")
        list(FIND allowed_platform_${system} "${CMAKE_MATCH_1}" at)
        if(at EQUAL -1)
          list(APPEND faults "src/${file}: platform/${system} includes platform/${CMAKE_MATCH_1}/: ${line}")
        endif()
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      # The C++ standard library's headers have no ".h"; the C ones are <cxxx>.
      if(header MATCHES "\\.h$" AND NOT folder STREQUAL "platform")
        list(FIND compiler_headers "${header}" at)
        if(at EQUAL -1)
          list(APPEND faults "src/${file}: a system header outside src/platform/: ${line}")
        endif()
      elseif(NOT folder STREQUAL "platform")
        list(FIND system_cxx_headers "${header}" at)
        if(NOT at EQUAL -1)
          list(APPEND faults "src/${file}: a system header outside src/platform/: ${line}")
        endif()
      endif()
    endif()
    if(NOT folder STREQUAL "platform" AND line MATCHES "defined\\((__linux__|_WIN32|_WIN64|__APPLE__|__unix__|__FreeBSD__)\\)")
      list(APPEND faults "src/${file}: asks for the system outside src/platform/: ${line}")
    endif()
    # Code only: what a comment says of /dev/stdout prints nothing.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(NOT folder STREQUAL "cli" AND (code MATCHES "(^|[^a-z_])(stderr|stdout)([^a-z_]|$)" OR
                                      code MATCHES "(^|[^a-z_])(printf|fprintf|puts|fputs|fwrite|perror|exit)[ \t]*\\("))
      list(APPEND faults "src/${file}: prints or exits outside src/cli/: ${line}")
    endif()
    # A name of its own, not a member (x.rename(), Type::system()): the C
    # library's, with std:: or without.
    if(NOT folder STREQUAL "platform")
      if(code MATCHES "(^|[^A-Za-z0-9_.>:]|std::)(${error_names})([^A-Za-z0-9_]|$)")
        list(APPEND faults "src/${file}: the system's error read outside src/platform/: ${line}")
      elseif(code MATCHES "(^|[^A-Za-z0-9_.>:]|std::)(${system_calls})[ \t]*\\(")
        list(APPEND faults "src/${file}: calls the system outside src/platform/: ${line}")
      endif()
    endif()
    list(FIND ending_allowed "${file}" at)
    if(NOT folder STREQUAL "cli" AND at EQUAL -1 AND code MATCHES "(^|[^A-Za-z0-9_])(${ending_calls})[ \t]*\\(")
      list(APPEND faults "src/${file}: ends the process outside src/cli/: ${line}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The layers of src/ are broken:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files of src/ keep their layers")
