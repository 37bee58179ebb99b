# The manual page as a web page (docs/rastrel.1.html), made from the one
cmake_minimum_required(VERSION 3.20)
# source by groff's terminal output, its bold and italics kept:
#   cmake -DGROFF=groff -DPAGE=build/man/rastrel.1 -DOUT=docs/rastrel.1.html -P cmake/render_manual_html.cmake
# With -DEXPECTED=docs/rastrel.1.html it fails unless OUT comes out the same
# as that file.
# The build's manual_html target writes docs/rastrel.1.html, and a test
# checks that the file checked in is what the page renders to now.
set(ENV{LC_ALL} C.UTF-8)
# SGR sequences for bold and italics (Debian's grotty writes overstrikes
# unless asked), no hyphenation breaks that a browser would keep.
set(ENV{GROFF_SGR} 1)
set(ENV{MANWIDTH} 80)
execute_process(COMMAND "${GROFF}" -t -man -Tutf8 -rLL=78n "${PAGE}"
                OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0 OR errors)
  message(FATAL_ERROR "groff failed on ${PAGE} (${rc}): ${errors}")
endif()

string(REPLACE "&" "&amp;" text "${text}")
string(REPLACE "<" "&lt;" text "${text}")
string(REPLACE ">" "&gt;" text "${text}")

# Walk the escape sequences: each run of text gets the attributes that the
# sequences before it leave, its tags opened and closed in nesting order
# (the tags open, innermost last, are the stack "open").
string(ASCII 27 esc)
set(html "")
set(bold 0)
set(italic 0)
set(open "")
macro(rastrel_settle)
  # Close from the innermost until what stays open is wanted.
  while(NOT open STREQUAL "")
    string(REGEX MATCH ".$" top "${open}")
    if((top STREQUAL "b" AND NOT bold) OR (top STREQUAL "i" AND NOT italic)
       OR (open MATCHES "b" AND NOT bold) OR (open MATCHES "i" AND NOT italic))
      string(APPEND html "</${top}>")
      string(REGEX REPLACE ".$" "" open "${open}")
    else()
      break()
    endif()
  endwhile()
  if(bold AND NOT open MATCHES "b")
    string(APPEND html "<b>")
    string(APPEND open "b")
  endif()
  if(italic AND NOT open MATCHES "i")
    string(APPEND html "<i>")
    string(APPEND open "i")
  endif()
endmacro()
while(1)
  string(FIND "${text}" "${esc}[" at)
  if(at EQUAL -1)
    set(before "${text}")
  else()
    string(SUBSTRING "${text}" 0 ${at} before)
  endif()
  if(NOT before STREQUAL "")
    rastrel_settle()
    string(APPEND html "${before}")
  endif()
  if(at EQUAL -1)
    break()
  endif()
  math(EXPR from "${at} + 2")
  string(SUBSTRING "${text}" ${from} -1 text)
  string(FIND "${text}" "m" end)
  string(SUBSTRING "${text}" 0 ${end} code)
  math(EXPR from "${end} + 1")
  string(SUBSTRING "${text}" ${from} -1 text)
  if(code STREQUAL "1")
    set(bold 1)
  elseif(code STREQUAL "4")
    set(italic 1)
  elseif(code STREQUAL "22")
    set(bold 0)
  elseif(code STREQUAL "24")
    set(italic 0)
  elseif(code STREQUAL "0" OR code STREQUAL "")
    set(bold 0)
    set(italic 0)
  else()
    message(FATAL_ERROR "render_manual_html: groff wrote an attribute this script does not know: ${code}")
  endif()
endwhile()
set(bold 0)
set(italic 0)
rastrel_settle()
# Section headings, flush left, can be linked to.
string(REGEX REPLACE "\n<b>([A-Z][A-Z ]*)</b>\n" "\n<b class=\"section\">\\1</b>\n" html "${html}")

file(WRITE "${OUT}" "<!DOCTYPE html>
<!-- Made by cmake/render_manual_html.cmake from man/rastrel.1.in: edit that, then
     cmake --build build --target manual_html -->
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>rastrel(1)</title>
<style>
body { margin: 2em auto; max-width: 50em; }
pre { font-size: 0.95em; line-height: 1.3; }
b.section { color: #224; }
</style>
</head>
<body>
<pre>
${html}</pre>
</body>
</html>
")
if(DEFINED EXPECTED)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}" "${EXPECTED}" RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${EXPECTED} is not what the manual page renders to now (${OUT}): "
                        "cmake --build BUILD --target manual_html, and commit it")
  endif()
endif()
