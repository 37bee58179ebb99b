# The README as it is installed beside the program (share/doc/rastrel, the
# folder of the Windows archive): the sources' README.md, less what points at
# files that are not there. Beside it are the licence and, by its name, the
# manual page; docs/, the examples and the rest stay in the sources. So:
# - a note after the title says where the manual page and those files are;
# - what lies between a line "<!-- left out of the installed README ... -->"
#   and a line "<!-- end of what the installed README leaves out -->" (the
#   gallery's pictures) is left out, and so is every other line that is a
#   comment alone (the examples' marks for the tests);
# - a link to LICENSE, to a web address or to a heading of the page stays; any
#   other link becomes its text, in backticks where its text is the file's
#   name; a picture elsewhere becomes its alternative text;
# - fenced code is copied as it is.
# Included by CMakeLists.txt, which calls rastrel_installed_readme(IN OUT) when
# it configures; or, for one file:
#   cmake -DIN=README.md -DOUT=build/doc/README.md -P cmake/installed_readme.cmake

# The links of one line of text, as rewritten above.
function(rastrel_installed_readme_links line out_var)
  set(done "")
  string(REGEX MATCH "!?\\[[^]]*\\]\\([^)]*\\)" link "${line}")
  while(NOT link STREQUAL "")
    string(FIND "${line}" "${link}" at)
    string(LENGTH "${link}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${line}" 0 ${at} before)
    string(SUBSTRING "${line}" ${after} -1 line)
    string(REGEX REPLACE "^!?\\[([^]]*)\\]\\(([^)]*)\\)$" "\\1" text "${link}")
    string(REGEX REPLACE "^!?\\[([^]]*)\\]\\(([^)]*)\\)$" "\\2" target "${link}")
    string(REGEX REPLACE "#.*$" "" file "${target}")
    if(link MATCHES "^!")
      set(link "${text}")
    elseif(target MATCHES "^#" OR target MATCHES "^[a-zA-Z][a-zA-Z0-9+.-]*:" OR file STREQUAL "LICENSE")
      # stays
    elseif(text STREQUAL file)
      set(link "`${text}`")
    else()
      set(link "${text}")
    endif()
    string(APPEND done "${before}${link}")
    string(REGEX MATCH "!?\\[[^]]*\\]\\([^)]*\\)" link "${line}")
  endwhile()
  set(${out_var} "${done}${line}" PARENT_SCOPE)
endfunction()

function(rastrel_installed_readme in out)
  file(READ "${in}" text)
  set(result "")
  set(fenced OFF)
  set(leaving OFF)
  set(noted OFF)
  # Line by line, by hand: a CMake list would split at the text's semicolons.
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    if(leaving)
      if(line MATCHES "^<!-- end of what the installed README leaves out")
        set(leaving OFF)
      endif()
      continue()
    endif()
    if(line MATCHES "^```")
      if(fenced)
        set(fenced OFF)
      else()
        set(fenced ON)
      endif()
    elseif(fenced)
      # copied as it is
    elseif(line MATCHES "^<!-- left out of the installed README")
      set(leaving ON)
      continue()
    elseif(line MATCHES "^<!--.*-->$")
      continue()
    else()
      rastrel_installed_readme_links("${line}" line)
    endif()
    string(APPEND result "${line}\n")
    if(NOT noted AND line MATCHES "^# ")
      string(APPEND result "\n"
        "This is the README of Rastrel's sources, as installed with the program. The manual page is\n"
        "`man rastrel` (`rastrel.txt` in the Windows archive); the other files it names (`docs/`,\n"
        "`CONTRIBUTING.md` and the like) are in the sources.\n")
      set(noted ON)
    endif()
  endwhile()
  if(leaving)
    message(FATAL_ERROR "${in}: a block left out of the installed README has no end line")
  endif()
  # Written only when it changes, so that an install finds it up to date.
  file(WRITE "${out}.new" "${result}")
  configure_file("${out}.new" "${out}" COPYONLY)
  file(REMOVE "${out}.new")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED IN AND DEFINED OUT)
  rastrel_installed_readme("${IN}" "${OUT}")
endif()
