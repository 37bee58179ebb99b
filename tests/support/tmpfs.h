// Whether a path is on a tmpfs, where a replacement is filled through
// mappings (on a disk file system it is written): a test of a replacement
// on a disk skips its case where the test's temporary directory is on a
// tmpfs (TMPDIR=/dev/shm/...). And a folder of a test on tmpfs.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#if !defined(_WIN32)
#include <stdlib.h>
#include <unistd.h>
#endif

#include "support/run_program.h"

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

// A new folder on tmpfs (/dev/shm), linked from dir/sub, removed with all
// it holds when it goes. path() is empty where none could be made (no
// /dev/shm, Windows).
class SubOnTmpfs {
public:
    explicit SubOnTmpfs(const TempDir& dir) {
#if !defined(_WIN32)
        char shm[] = "/dev/shm/rastrel-sub-XXXXXX";
        if (mkdtemp(shm) == nullptr) return;
        path_ = shm;
        if (symlink(shm, dir.file("sub").c_str()) != 0) {
            rmdir(shm);
            path_.clear();
        }
#else
        (void)dir;
#endif
    }
    ~SubOnTmpfs() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    SubOnTmpfs(const SubOnTmpfs&) = delete;
    SubOnTmpfs& operator=(const SubOnTmpfs&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
