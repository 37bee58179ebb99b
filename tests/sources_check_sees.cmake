# The check of the source lists sees each fault it names: a tree of empty
# files with its own cmake/sources.cmake fails it, and every fault is
# reported by its file; the files that are rightly left out of the lists,
# or named in one list of one system or processor only, are not.
#   cmake -DCHECK=tests/sources_check.cmake -DWORK_DIR=... -P tests/sources_check_sees.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/planted_faults.cmake)
set(tree "${WORK_DIR}/source_list_faults")
file(REMOVE_RECURSE "${tree}")

# file | the lists that name it, by comma ("-" for none) | written or not |
# the fault the check must report for it ("-" for none)
set(cases
  "src/engine/listed.cpp|rastrel_sources_engine|written|-"
  "src/engine/new.cpp|-|written|named in no list"
  "src/platform/linux/new.cpp|-|written|named in no list"
  "src/platform/windows/only.cpp|rastrel_sources_windows|written|-"
  "src/ops/forms_x86.cpp|rastrel_sources_x86|written|-"
  "src/ops/forms_plain.cpp|-|written|named in no list"
  "src/engine/header.h|-|written|-"
  "src/cli/rastrel_version.h.in|-|written|-"
  "src/cli/twice.cpp|rastrel_sources_cli,rastrel_sources_engine|written|named in two lists, rastrel_sources_cli and rastrel_sources_engine"
  "src/engine/gone.cpp|rastrel_sources_engine|not written|named in rastrel_sources_engine, but there is no such file"
  "src/bitmap/again.cpp|rastrel_sources_bitmap,rastrel_sources_bitmap|written|named twice in rastrel_sources_bitmap"
  "tests/test_listed.cpp|rastrel_sources_tests|written|-"
  "tests/test_new.cpp|-|written|named in no list"
  "tests/windows/test_only.cpp|rastrel_sources_tests_windows|written|-"
  "tests/windows/test_new.cpp|-|written|named in no list"
  "tests/seam/test_new.cpp|-|written|named in no list"
  "tests/support/helper.cpp|-|written|-"
)
set(expected "")
set(clean "")
set(lists "")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 names)
  list(GET parts 2 written)
  list(GET parts 3 fault)
  if(written STREQUAL "written")
    file(WRITE "${tree}/${file}" "")
  endif()
  if(NOT names STREQUAL "-")
    string(REPLACE "," ";" names "${names}")
    foreach(name IN LISTS names)
      list(APPEND ${name} "${file}")
      list(APPEND lists ${name})
    endforeach()
  endif()
  if(fault STREQUAL "-")
    list(APPEND clean "${file}:")
  else()
    list(APPEND expected "${file}: ${fault}")
  endif()
endforeach()
list(REMOVE_DUPLICATES lists)
set(text "")
foreach(name IN LISTS lists)
  list(JOIN ${name} " " files)
  string(APPEND text "set(${name} ${files})\n")
endforeach()
file(WRITE "${tree}/cmake/sources.cmake" "${text}")

judge_planted_faults("${CHECK}" "${tree}" "the source lists" "${expected}" "${clean}" right)
