#include "platform/system_error.h"

#include <windows.h>

Status lastSystemFault(StatusKind kind, const char* name) {
    return systemFault(kind, std::int32_t(GetLastError()), name);
}

const char* systemErrorWords(std::int32_t) { return nullptr; }

bool systemErrorIsDirectory(std::int32_t code) { return code == ERROR_INVALID_FUNCTION; }
