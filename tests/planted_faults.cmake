# For the scripts that run a check over a tree of planted faults: run
# CHECK on TREE and fail unless it fails, reports every line of EXPECTED
# and names nothing of CLEAN; WHAT names the check in the messages. The
# tree is removed either way.
#   judge_planted_faults(CHECK TREE WHAT EXPECTED CLEAN CLEAN_WORD)
# CLEAN_WORD says why a name of CLEAN is not a fault ("right", "allowed").
function(judge_planted_faults check tree what expected clean clean_word)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(report "${out}${err}")
  set(misses "")
  if(rc EQUAL 0)
    list(APPEND misses "the check passed a tree full of faults")
  endif()
  foreach(line IN LISTS expected)
    string(FIND "${report}" "${line}" at)
    if(at EQUAL -1)
      list(APPEND misses "not reported: ${line}")
    endif()
  endforeach()
  foreach(name IN LISTS clean)
    string(FIND "${report}" "${name}" at)
    if(NOT at EQUAL -1)
      list(APPEND misses "reported, though ${clean_word}: ${name}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${tree}")
  if(misses)
    list(JOIN misses "\n  " text)
    message(FATAL_ERROR "The check of ${what} misses:\n  ${text}\nIts report:\n${report}")
  endif()
  list(LENGTH expected count)
  message(STATUS "the check of ${what} reports each of ${count} faults")
endfunction()
