#include "platform/durability.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/fs_extras.h"
#include "platform/system_error.h"

namespace {

// What a file system says when it has nothing to sync, or no way to.
bool nothingToSync(int error) { return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

int syncOnce(int fd, bool dataOnly) {
#if defined(F_FULLFSYNC)
    // fsync alone leaves the bytes in the drive's cache there.
    if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    if (dataOnly) return fdatasync(fd);
#else
    (void)dataOnly;
#endif
    return fsync(fd);
}

Status sync(int fd, bool dataOnly) {
    for (;;) {
        if (syncOnce(fd, dataOnly) == 0) return okStatus();
        if (errno == EINTR) continue;
        return nothingToSync(errno) ? okStatus() : lastSystemFault(StatusKind::kWriteError);
    }
}

}  // namespace

Status syncData(NativeFile file) { return sync(file, true); }

Status syncDirectory(NativeFile dirFd) {
    // The directory may be held without the right to sync it (O_PATH on
    // Linux): it is opened again for reading through itself.
    UniqueFile dir(openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        // A directory this user may write and search but not read: the
        // whole system's caches are written instead.
        if (errno != EACCES) return lastSystemFault(StatusKind::kWriteError);
        ::sync();
        return okStatus();
    }
    return sync(dir.get(), false);
}

void startWriteBack(NativeFile fd, std::uint64_t offset, std::uint64_t bytes) {
    startWriteBackHere(fd, offset, bytes);
}
