// The POSIX part of sizing a file for a fill, which fs_extras.cpp uses.
#pragma once

#include <cstdint>

#include "core/status.h"

// Checks that the file system of fd reports free room for `bytes` bytes
// (none is known where it reports no size at all), then makes the file
// that long with ftruncate. Gives ok, or kWriteError with the system's
// code: ENOSPC when the room falls short.
Status checkRoomAndExtend(int fd, std::uint64_t bytes);
