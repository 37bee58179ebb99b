// Starting the system's write of a file's pages to the disk early, so that
// a later sync (platform/durability.h) waits for the last of them alone.
#pragma once

#include <cstdint>

// Asks the system to begin writing `bytes` bytes of an open file from
// `offset` to the disk, without waiting for them: a hint, which does
// nothing where the system has no such call (sync_file_range on Linux).
void startWriteBack(int fd, std::uint64_t offset, std::uint64_t bytes);
