// The system's own error codes as a status carries them (Status::systemError):
// errno on POSIX, GetLastError() on Windows. Each system's files put the
// code of the call that failed into the status they give; the layers above
// keep it when they wrap the status, and the command line asks here what
// the code says.
#pragma once

#include <cstdint>

#include "core/status.h"

// A status of `kind` about `name` that holds the system's code.
inline Status systemFault(StatusKind kind, std::int32_t code, const char* name = nullptr) {
    Status status = fail(kind, name);
    status.systemError = code;
    return status;
}

// The same with the code that the call which just failed left in this
// thread (errno, GetLastError()): made right after that call, before any
// other call can change the code.
Status lastSystemFault(StatusKind kind, const char* name = nullptr);

// The system's words for a code, as the explanations print them ("No such
// file or directory"), or nullptr for none. POSIX: strerror's. Windows:
// none, as the explanations have always said their reasons there without
// the system's words (FormatMessage would give them in the user's language,
// and a different text than the program has printed).
const char* systemErrorWords(std::int32_t code);

// Whether the code is what reading a directory gives: EISDIR on POSIX;
// ERROR_INVALID_FUNCTION on Windows, ReadFile's answer for a folder's handle.
bool systemErrorIsDirectory(std::int32_t code);

// Whether the code says that nothing is at a name: ENOENT or ENOTDIR on
// POSIX; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, or a name no file
// can have (ERROR_INVALID_NAME, ERROR_BAD_PATHNAME) on Windows. Only then
// is a destination new; any other failure to look is no answer.
bool systemErrorIsNoSuchFile(std::int32_t code);

// Whether the code says that memory ran out (ENOMEM; ERROR_NOT_ENOUGH_MEMORY,
// ERROR_OUTOFMEMORY).
bool systemErrorIsNoMemory(std::int32_t code);

// Whether the code says that a directory has no room for one more file, or
// that this user may not make one there: the reasons a destination is then
// written in place (EACCES, EPERM, ENOSPC, EDQUOT, EROFS; Windows:
// ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL).
bool systemErrorIsNoRoomOrRight(std::int32_t code);

// Whether the code says that a descriptor or handle is not open: EBADF;
// on Windows a standard handle that the process has none of (no code) or
// that is not valid.
bool systemErrorIsClosedFile(std::int32_t code);
