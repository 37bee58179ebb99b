#include <fcntl.h>
#include <sys/statfs.h>

#include "platform/posix/fs_extras.h"

int directoryOnlyFlag() { return O_PATH; }

bool holdsKernelLinks(int dir) {
    constexpr long kProcMagic = 0x9fa0;  // the file system of /proc
    struct statfs fs {};
    return fstatfs(dir, &fs) == 0 && long(fs.f_type) == kProcMagic;
}

// fallocate mode 0; never posix_fallocate, whose fallback writes into the file.
int reserveBytes(int fd, std::uint64_t bytes) { return fallocate(fd, 0, 0, off_t(bytes)); }
