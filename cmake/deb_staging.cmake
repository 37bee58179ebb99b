# Run by cpack on what it staged for the Debian package, before it packs it
# (CPACK_PRE_BUILD_SCRIPTS, see cmake/package.cmake): what a Debian package
# holds beyond the install rules, which `cmake --install` keeps as they are.
# - The man page compressed, as man finds it: rastrel.1.gz.
# - share/doc/rastrel/copyright: the licence in Debian's machine-readable
#   form, made from LICENSE.
# - share/doc/rastrel/changelog.gz: Debian's changelog of a package that is
#   its own source, one entry for this version, made from CHANGELOG.md's
#   summary of it (its list of changes before the first paragraph that is no
#   list item), signed by the maintainer and dated SOURCE_DATE_EPOCH.
# Each is compressed with gzip -9n (no name, no time stamp in it), so that two
# packagings of one commit still give the same bytes.
find_program(RASTREL_GZIP gzip)
if(NOT RASTREL_GZIP)
  message(FATAL_ERROR "gzip not found: the Debian package needs it")
endif()
set(source "${CPACK_RASTREL_SOURCE_DIR}")
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(mandir "${root}/${CPACK_RASTREL_MANDIR}/man1")
set(docdir "${root}/${CPACK_RASTREL_DOCDIR}")
set(version "${CPACK_PACKAGE_VERSION}")
if(CPACK_DEBIAN_PACKAGE_VERSION)
  set(version "${CPACK_DEBIAN_PACKAGE_VERSION}")
endif()
set(maintainer "${CPACK_PACKAGE_CONTACT}")
if(NOT maintainer MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "the package's maintainer is '${maintainer}': configure with "
                      "-DRASTREL_DEB_MAINTAINER='Name <address>'")
endif()

# gzip_in_place FILE: FILE.gz in its place, as readable as any other file.
function(gzip_in_place file)
  execute_process(COMMAND "${RASTREL_GZIP}" -9nf "${file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file} (${rc})")
  endif()
  file(CHMOD "${file}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

if(NOT EXISTS "${mandir}/rastrel.1")
  message(FATAL_ERROR "no man page staged at ${mandir}/rastrel.1")
endif()
gzip_in_place("${mandir}/rastrel.1")

# The copyright file: the holder from LICENSE's "Copyright (c)" line, the
# licence's text from the line after it, each line indented by one space and
# a blank line written as " .".
file(READ "${source}/LICENSE" licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER' before its text")
endif()
set(holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" terms)
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE "${docdir}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${terms}\n")
file(CHMOD "${docdir}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The changelog: the items under "## VERSION" in CHANGELOG.md, each filled to
# 78 columns as "  * ..." with its further lines under its text. A version
# whose heading says "unreleased" is for the distribution UNRELEASED.
file(READ "${source}/CHANGELOG.md" changes)
string(REGEX REPLACE "\r" "" changes "${changes}")
string(REPLACE "." "\\." version_pattern "${version}")
if(NOT changes MATCHES "(^|\n)## ${version_pattern}([^\n]*)\n(.*)$")
  message(FATAL_ERROR "CHANGELOG.md has no heading '## ${version}': say there what this version changes")
endif()
set(heading "${CMAKE_MATCH_2}")
set(rest "${CMAKE_MATCH_3}")
set(distribution unstable)
if(heading MATCHES "[Uu]nreleased")
  set(distribution UNRELEASED)
endif()
# The items, one per line of `items`, their lines joined by spaces. Line by
# line by hand: a CMake list would split at the text's semicolons.
set(items "")
set(item "")
set(started OFF)
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" end)
  if(end EQUAL -1)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endif()
  if(line MATCHES "^- (.*)$")
    if(NOT item STREQUAL "")
      string(APPEND items "${item}\n")
    endif()
    set(item "${CMAKE_MATCH_1}")
    set(started ON)
  elseif(started AND line MATCHES "^  +([^ ].*)$")
    string(APPEND item " ${CMAKE_MATCH_1}")
  elseif(line STREQUAL "" AND NOT started)
    # the blank lines before the list
  elseif(line STREQUAL "" AND NOT rest MATCHES "^- ")
    break()
  elseif(NOT line STREQUAL "")
    break()
  endif()
endwhile()
if(NOT item STREQUAL "")
  string(APPEND items "${item}\n")
endif()
if(items STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md lists no change under '## ${version}'")
endif()
set(entry "")
while(NOT items STREQUAL "")
  string(FIND "${items}" "\n" end)
  string(SUBSTRING "${items}" 0 ${end} item)
  math(EXPR next "${end} + 1")
  string(SUBSTRING "${items}" ${next} -1 items)
  set(line "  *")
  set(filled "")
  set(remaining "${item}")
  while(NOT remaining STREQUAL "")
    string(REGEX MATCH "^[^ ]+" word "${remaining}")
    string(LENGTH "${word}" word_length)
    string(SUBSTRING "${remaining}" ${word_length} -1 remaining)
    string(REGEX REPLACE "^ +" "" remaining "${remaining}")
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 78 AND NOT line MATCHES "^ +\\*?$")
      string(APPEND filled "${line}\n")
      set(line "    ${word}")
    else()
      set(line "${line} ${word}")
    endif()
  endwhile()
  string(APPEND entry "${filled}${line}\n")
endwhile()
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${docdir}/changelog"
  "${CPACK_PACKAGE_NAME} (${version}) ${distribution}; urgency=medium\n"
  "\n"
  "${entry}"
  "\n"
  " -- ${maintainer}  ${date}\n")
gzip_in_place("${docdir}/changelog")
