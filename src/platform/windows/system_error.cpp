/*
 * Takes the calling thread's last Windows error into a Status and sorts such codes by meaning; a
 * code travels as a signed 32-bit number.
 */
#include "platform/system_error.h"

#include <windows.h>

// Call it straight after the failure: another system call in between may replace the thread's
// code.
Status lastSystemFault(StatusKind kind, const char* name) {
    return systemFault(kind, std::int32_t(GetLastError()), name);
}

const char* systemErrorWords(std::int32_t) { return nullptr; }

// ReadFile on a directory's handle fails with this code.
bool systemErrorIsDirectory(std::int32_t code) { return code == ERROR_INVALID_FUNCTION; }

// A name that no file can have says so too.
bool systemErrorIsNoSuchFile(std::int32_t code) {
    return DWORD(code) == ERROR_FILE_NOT_FOUND || DWORD(code) == ERROR_PATH_NOT_FOUND ||
           DWORD(code) == ERROR_INVALID_NAME || DWORD(code) == ERROR_BAD_PATHNAME;
}

bool systemErrorIsNoMemory(std::int32_t code) {
    return DWORD(code) == ERROR_NOT_ENOUGH_MEMORY || DWORD(code) == ERROR_OUTOFMEMORY;
}

bool systemErrorIsNoRoomOrRight(std::int32_t code) {
    return DWORD(code) == ERROR_ACCESS_DENIED || DWORD(code) == ERROR_DISK_FULL ||
           DWORD(code) == ERROR_HANDLE_DISK_FULL;
}

bool systemErrorIsClosedFile(std::int32_t code) { return code == 0 || DWORD(code) == ERROR_INVALID_HANDLE; }
