#include <fcntl.h>

#include "platform/posix/file_map.h"
#include "platform/posix/fs_extras.h"

int directoryOnlyFlag() { return O_RDONLY; }

bool holdsKernelLinks(int) { return false; }

// Nothing is reserved. posix_fallocate is not used: where the file system
// cannot reserve, its fallback writes zeros into the file, over the bytes
// it is to keep.
Status reserveBytes(int, std::uint64_t) { return okStatus(); }

// The plain build writes its result in file order.
bool fillsThroughMappingsHere() { return false; }

Status makeRoomForFill(int fd, std::uint64_t bytes) { return checkRoomAndExtend(fd, bytes); }

void hintHugePages(void*, std::size_t) {}
