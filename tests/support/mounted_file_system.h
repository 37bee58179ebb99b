// A file system mounted for a test's lifetime (POSIX, as root): a small
// tmpfs, or a loop device's, to fill up.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

// Mounts source (of type `type`, with `options`) on path, made here; the
// mount goes with it.
class MountedFileSystem {
public:
    MountedFileSystem(const std::string& path, const char* type, const char* source, const char* options)
        : path_(path) {
        mounted_ = mkdir(path.c_str(), 0755) == 0 && mount(source, path.c_str(), type, 0, options) == 0;
    }
    ~MountedFileSystem() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};
