# GoogleTest for the tests. A native build uses the installed one (Debian:
# libgtest-dev). A cross build cannot link the host's libraries, so it builds
# GoogleTest from source with its own compiler, from Debian's googletest
# package (/usr/src/googletest); so does a native build that finds no
# installed GoogleTest but has the source.
# The source tree is RASTREL_GTEST_SOURCE_DIR (an option of CMakeLists.txt).

# Sets found_var to TRUE once the targets GTest::gtest and GTest::gtest_main exist.
function(rastrel_find_gtest found_var)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest QUIET)
    if(GTest_FOUND)
      set(${found_var} TRUE PARENT_SCOPE)
      return()
    endif()
  endif()
  if(NOT EXISTS "${RASTREL_GTEST_SOURCE_DIR}/googletest/CMakeLists.txt")
    set(${found_var} FALSE PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET GTest::gtest)
    set(BUILD_GMOCK OFF)
    set(INSTALL_GTEST OFF)
    set(gtest_force_shared_crt ON)
    add_subdirectory("${RASTREL_GTEST_SOURCE_DIR}/googletest" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    # Its code keeps our warnings but not -Werror: a new compiler's warning
    # in GoogleTest is not ours to fix.
    foreach(target gtest gtest_main)
      get_target_property(options ${target} COMPILE_OPTIONS)
      if(options)
        list(REMOVE_ITEM options -Werror)
        set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
      endif()
    endforeach()
    message(STATUS "GoogleTest: built from ${RASTREL_GTEST_SOURCE_DIR}")
  endif()
  set(${found_var} TRUE PARENT_SCOPE)
endfunction()
