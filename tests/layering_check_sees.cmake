# The check of the layers sees each kind of fault it names: a tree of
# small files, each with one fault (a line of code alone, no semicolon: the
# cases are a CMake list), fails it, and every fault is reported
# by its file; the same calls where they are allowed are not.
#   cmake -DCHECK=tests/layering_check.cmake -DWORK_DIR=... -P tests/layering_check_sees.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/planted_faults.cmake)
set(tree "${WORK_DIR}/layer_faults")
file(REMOVE_RECURSE "${tree}")

# file | its text | the fault the check must report for it ("-" for none)
set(cases
  "engine/exit_process.cpp|ExitProcess(1)|ends the process outside src/cli/"
  "engine/raise.cpp|raise(SIGINT)|ends the process outside src/cli/"
  "bitmap/abort.cpp|std::abort()|ends the process outside src/cli/"
  "ops/quick_exit.cpp|std::quick_exit(1)|ends the process outside src/cli/"
  "platform/windows/terminate.cpp|TerminateProcess(h, 1)|ends the process outside src/cli/"
  "platform/posix/kill.cpp|kill(getpid(), SIGTERM)|ends the process outside src/cli/"
  "platform/posix/interrupt.cpp|raise(SIGINT)|-"
  "platform/windows/interrupt.cpp|ExitProcess(1)|-"
  "cli/main.cpp|std::exit(1)|-"
  "engine/words.cpp|appraise(1) + skill(2)|-"
  "platform/windows/across.cpp|#include \"platform/posix/fs_extras.h\"|platform/windows includes platform/posix/"
  "platform/posix/across.cpp|#include \"platform/windows/wide_path.h\"|platform/posix includes platform/windows/"
  "platform/interface.h|#include \"platform/posix/fs_extras.h\"|platform/interface includes platform/posix/"
  "platform/linux/posix_part.cpp|#include \"platform/posix/fs_extras.h\"|-"
  "platform/macos/file.cpp|int x|platform/macos/ is no system's folder"
  "cli/errors.cpp|#include <cerrno>|a system header outside src/platform/"
  "cli/directory.cpp|#include <filesystem>|a system header outside src/platform/"
  "engine/worker.h|#include <thread>|a system header outside src/platform/"
  "platform/posix/errors.cpp|#include <cerrno>|-"
  "cli/explain_reason.cpp|if (errno == ENOENT) say(1)|the system's error read outside src/platform/"
  "cli/words.cpp|std::fputs(std::strerror(code), out)|the system's error read outside src/platform/"
  "bitmap/open.cpp|FILE* f = std::fopen(name, \"rb\")|calls the system outside src/platform/"
  "engine/home.cpp|const char* home = getenv(\"HOME\")|calls the system outside src/platform/"
  "ops/shell.cpp|std::system (\"true\")|calls the system outside src/platform/"
  "platform/posix/words.cpp|return std::strerror(errno)|-"
  "engine/lookalikes.cpp|result.rename(a) + Job::system(b) + errnoSeen + getenvironment(c)|-"
)
set(expected "")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 text)
  list(GET parts 2 fault)
  file(WRITE "${tree}/src/${file}" "${text}\n")
  if(NOT fault STREQUAL "-")
    list(APPEND expected "src/${file}: ${fault}")
  else()
    list(APPEND clean "src/${file}:")
  endif()
endforeach()

judge_planted_faults("${CHECK}" "${tree}" "the layers" "${expected}" "${clean}" allowed)
