# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). The packages'
# time stamps (of every file, of the archive's own headers) are those of
# SOURCE_DATE_EPOCH, which cpack honours: when it is not set, it is set here
# to the time of the last commit, so that two packagings of one commit give
# the same bytes. Outside a git checkout the time stamps are today's.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_RASTREL_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE rastrel_epoch RESULT_VARIABLE rastrel_git ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rastrel_git EQUAL 0 AND rastrel_epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${rastrel_epoch}")
  endif()
endif()
