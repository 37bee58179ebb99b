#include <fcntl.h>

#include <cerrno>

#include "platform/destination.h"
#include "platform/posix/file_map.h"
#include "platform/posix/fs_extras.h"

int directoryOnlyFlag() { return O_RDONLY; }

bool holdsKernelLinks(int) { return false; }

// Nothing is reserved. posix_fallocate is not used: where the file system
// cannot reserve, its fallback writes zeros into the file, over the bytes
// it is to keep.
Status reserveBytes(int, std::uint64_t) { return okStatus(); }

int openUnnamed(int) {
    errno = EOPNOTSUPP;
    return -1;
}

int nameUnnamed(int, int, const char*) {
    errno = EOPNOTSUPP;
    return -1;
}

// A record lock goes with any descriptor of the file that the process
// closes: the destination's is the one the run holds until it is done.
int lockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &lock);
}

// POSIX has no clone of a file's blocks.
bool cloneWhole(NativeFile, NativeFile) { return false; }

bool holdsFilesInMemory(int) { return false; }

// The plain build writes its result in file order.
bool fillsThroughMappingsHere() { return false; }

void startWriteBackHere(int, std::uint64_t, std::uint64_t) {}

Status makeRoomForFill(int fd, std::uint64_t bytes) { return checkRoomAndExtend(fd, bytes); }

void hintHugePages(void*, std::size_t) {}
