/*
 * Captures errno into a Status and sorts stored codes into the kinds of failure that callers tell
 * apart.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

Status lastSystemFault(StatusKind kind, const char* name) { return systemFault(kind, errno, name); }

// Code 0 stands for no system error, hence nullptr; strerror may reuse its buffer, so the words
// are for prompt use.
const char* systemErrorWords(std::int32_t code) { return code != 0 ? std::strerror(code) : nullptr; }

bool systemErrorIsDirectory(std::int32_t code) { return code == EISDIR; }

bool systemErrorIsNoSuchFile(std::int32_t code) { return code == ENOENT || code == ENOTDIR; }

bool systemErrorIsNoMemory(std::int32_t code) { return code == ENOMEM; }

bool systemErrorIsNoRoomOrRight(std::int32_t code) {
    return code == EACCES || code == EPERM || code == ENOSPC || code == EDQUOT || code == EROFS;
}

bool systemErrorIsClosedFile(std::int32_t code) { return code == EBADF; }
