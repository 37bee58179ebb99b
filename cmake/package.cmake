# The Debian package (cpack -G DEB), made from the install rules above.
set(CPACK_PACKAGE_NAME rastrel)
set(CPACK_PACKAGE_VENDOR "the Rastrel developers")
set(RASTREL_DEB_MAINTAINER "the Rastrel developers" CACHE STRING
    "Maintainer field of the Debian package, as Name <address>")
set(CPACK_PACKAGE_CONTACT "${RASTREL_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arithmetic on BMP pictures")
set(CPACK_PACKAGE_DESCRIPTION
    "Rastrel reads one or two uncompressed BMP files (1, 8, 24 or 32 bits per pixel),\napplies one operator to every pixel (not, and, or, exor, add, sub, mul, div, cmp,\nset; with a second picture or a number) and writes the result as a 32-bit BMP file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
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

include(CPack)
