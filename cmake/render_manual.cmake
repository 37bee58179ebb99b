# The manual page as plain text, for systems without man:
#   cmake -DGROFF=groff -DPAGE=build/man/rastrel.1 -DOUT=build/man/rastrel.txt -P cmake/render_manual.cmake
# ASCII with no overstriking (grotty -c -b -u -o), lines ended as on Windows.
set(ENV{LC_ALL} C)
execute_process(COMMAND "${GROFF}" -man -Tascii -P-c -P-b -P-u -P-o "${PAGE}"
                OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0 OR errors)
  message(FATAL_ERROR "groff failed on ${PAGE} (${rc}): ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
