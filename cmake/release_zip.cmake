# Makes the Windows release archive from what cpack staged (the External
# generator runs this; see cmake/package.cmake). CPack's own ZIP generator
# stores the files in the order the staging directory lists them, which
# differs from one file system to the next; here they go in sorted order,
# under one folder named as the archive, each stamped SOURCE_DATE_EPOCH,
# with no extra fields (no owner, no access or change times): two
# packagings of one commit give the same bytes. Needs Info-ZIP's zip.
find_program(RASTREL_ZIP zip)
if(NOT RASTREL_ZIP)
  message(FATAL_ERROR "zip not found: the release archive needs it (Debian: zip)")
endif()
set(top "${CPACK_PACKAGE_FILE_NAME}")
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
get_filename_component(work "${stage}/../release-zip" ABSOLUTE)
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/${top}")

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "nothing staged in ${stage}")
endif()
set(members)
foreach(file IN LISTS files)
  get_filename_component(dir "${work}/${top}/${file}" DIRECTORY)
  file(COPY "${stage}/${file}" DESTINATION "${dir}")
  list(APPEND members "${top}/${file}")
endforeach()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${members}
                  WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not stamp the files with SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}")
  endif()
endif()
# A zip stores local times: those of UTC, the same everywhere.
set(ENV{TZ} UTC)
set(zip "${work}/${top}.zip")
execute_process(COMMAND "${RASTREL_ZIP}" -X -D -q "${zip}" ${members}
                WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zip failed (${rc})")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${zip}")
