// Three file-system services that Linux has its own calls for, with their
// plain POSIX stand-ins elsewhere: linux/fs_extras.cpp or posix/fs_extras.cpp.
#pragma once

#include <cstdint>

#include "core/status.h"

// The open flag of a directory held only to name files in it: O_PATH on
// Linux (no right to read it needed), else O_RDONLY.
int directoryOnlyFlag();

// Whether dir lies on a file system whose links only the kernel can follow
// (Linux's /proc: /dev/stdout, /dev/fd/N, pipe:[…]). Never elsewhere.
bool holdsKernelLinks(int dir);

// Reserves the first `bytes` of an open file without writing them, where
// the file system (and the system) can. Gives ok, also where it cannot
// reserve, or kWriteError with the system's code (no room, a size limit;
// the file may have grown).
Status reserveBytes(int fd, std::uint64_t bytes);
