// Whether a path is on a tmpfs, where a replacement is filled through
// mappings (on a disk file system it is written): a test of a replacement
// on a disk skips its case where the test's temporary directory is on a
// tmpfs (TMPDIR=/dev/shm/...).
#pragma once

#include <string>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

// True when path is on a tmpfs (Linux; false elsewhere and when path
// cannot be looked at).
inline bool isOnTmpfs(const std::string& path) {
#if defined(__linux__)
    struct statfs fs {};
    return statfs(path.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
#else
    (void)path;
    return false;
#endif
}

// The notice of a disk case skipped on a tmpfs.
constexpr const char* kTemporaryDirectoryOnTmpfs =
    "the temporary directory is on a tmpfs, where a replacement is filled: its disk cases are skipped";
