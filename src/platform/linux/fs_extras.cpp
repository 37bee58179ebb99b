#include <fcntl.h>
#include <sys/statfs.h>

#include <cerrno>

#include "platform/posix/fs_extras.h"
#include "platform/system_error.h"

int directoryOnlyFlag() { return O_PATH; }

bool holdsKernelLinks(int dir) {
    constexpr long kProcMagic = 0x9fa0;  // the file system of /proc
    struct statfs fs {};
    return fstatfs(dir, &fs) == 0 && long(fs.f_type) == kProcMagic;
}

// fallocate mode 0; never posix_fallocate, whose fallback writes into the file.
Status reserveBytes(int fd, std::uint64_t bytes) {
    if (fallocate(fd, 0, 0, off_t(bytes)) == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return okStatus();
    return lastSystemFault(StatusKind::kWriteError);
}
