#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/destination.h"

#include "platform/posix/file_map.h"
#include "platform/posix/fs_extras.h"
#include "platform/system_error.h"

int directoryOnlyFlag() { return O_PATH; }

bool holdsKernelLinks(int dir) {
    struct statfs fs {};
    return fstatfs(dir, &fs) == 0 && long(fs.f_type) == long(PROC_SUPER_MAGIC);
}

// fallocate mode 0; never posix_fallocate, whose fallback writes into the file.
Status reserveBytes(int fd, std::uint64_t bytes) {
    if (fallocate(fd, 0, 0, off_t(bytes)) == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return okStatus();
    return lastSystemFault(StatusKind::kWriteError);
}

// Only where the file can be named later: through /proc/self/fd.
int openUnnamed(int dir) {
    static const bool nameable = access("/proc/self/fd", X_OK) == 0;
    if (!nameable) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

int nameUnnamed(int fd, int dir, const char* name) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW);
}

int lockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock);
}

bool cloneWhole(NativeFile to, NativeFile from) { return ioctl(to, FICLONE, from) == 0; }

bool fillsThroughMappingsHere() { return true; }

void startWriteBackHere(int fd, std::uint64_t offset, std::uint64_t bytes) {
    (void)sync_file_range(fd, off64_t(offset), off64_t(bytes), SYNC_FILE_RANGE_WRITE);
}

bool holdsFilesInMemory(int fd) {
    struct statfs fs {};
    return fstatfs(fd, &fs) == 0 && long(fs.f_type) == long(TMPFS_MAGIC);
}

// fallocate costs ext4, XFS and Btrfs a few extents; tmpfs clears every
// page it reserves, a whole pass over the result before the fill's own,
// and has its free room checked instead.
Status makeRoomForFill(int fd, std::uint64_t bytes) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return lastSystemFault(StatusKind::kWriteError);
    if (long(fs.f_type) == long(TMPFS_MAGIC) || bytes == 0) return checkRoomAndExtend(fd, bytes);
    if (fallocate(fd, 0, 0, off_t(bytes)) == 0) return okStatus();
    if (errno != EOPNOTSUPP && errno != ENOSYS) return lastSystemFault(StatusKind::kWriteError);
    return checkRoomAndExtend(fd, bytes);
}

void hintHugePages(void* address, std::size_t bytes) { (void)madvise(address, bytes, MADV_HUGEPAGE); }
