# The Debian package (cpack -G DEB), made from the install rules above.
set(CPACK_PACKAGE_NAME rastrel)
set(CPACK_PACKAGE_VENDOR "the Rastrel developers")
set(CPACK_PACKAGE_CONTACT "${RASTREL_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arithmetic on BMP pictures")
# Lines of at most 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Rastrel reads one or two uncompressed BMP files (1, 8, 24 or 32 bits per\npixel), applies one operator to every pixel (not, and, or, exor, add, sub,\nmul, div, cmp, set; with a second picture or a number) and writes the\nresult as a 32-bit BMP file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Two packagings of one commit give the same bytes (see the file).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project_config.cmake)
set(CPACK_RASTREL_SOURCE_DIR ${PROJECT_SOURCE_DIR})

if(WIN32)
  # The release archive, made by the package target (cmake --build build
  # --target package): rastrel-VERSION-windows-x86_64.zip, one folder of
  # that name with LICENSE, README.md, rastrel.exe and rastrel.txt, made by
  # cmake/release_zip.cmake from what cpack installs (stripped).
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" rastrel_arch)
  if(rastrel_arch MATCHES "^(amd64|x64)$")
    set(rastrel_arch x86_64)
  endif()
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/release_zip.cmake)
  set(CPACK_PACKAGE_FILE_NAME "rastrel-${PROJECT_VERSION}-windows-${rastrel_arch}")
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are read off the binary where dpkg-shlibdeps is at hand;
# else the C and C++ runtimes the program links, with no version floor.
find_program(RASTREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RASTREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# What a Debian package holds beyond the install rules (the man page
# compressed, the copyright file, Debian's changelog), added to what cpack
# staged before it packs (see the file).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_staging.cmake)
set(CPACK_RASTREL_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_RASTREL_DOCDIR ${CMAKE_INSTALL_DOCDIR})

include(CPack)
