// Starting the system's write of a file's pages to the disk early, so that
// a later sync (platform/durability.h) waits for the last of them alone.
#pragma once

#include <cstdint>

#include "platform/unique_file.h"

// Asks the system to begin writing `bytes` bytes of an open file from
// `offset` to the disk, without waiting for them: a hint, which does
// nothing where the system has no such call (sync_file_range on Linux).
void startWriteBack(NativeFile file, std::uint64_t offset, std::uint64_t bytes);
