// The identity of a file as POSIX's stat gives it, for the other POSIX files.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/file_io.h"

inline FileId idOf(const struct stat& st) { return FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}; }
