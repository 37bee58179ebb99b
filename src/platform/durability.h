// Putting what was written on the disk itself, past the system's caches,
// so that a power cut or a crash of the system cannot take it back; and
// starting that early, so that the last sync has little left to wait for.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "platform/file_io.h"

// The bytes and the size of an open file are on the disk when this gives
// ok (fdatasync; F_FULLFSYNC where the system has it, which also empties
// the drive's own cache; FlushFileBuffers on Windows). A file that cannot
// be synced at all (a pipe, a device, a file system with no notion of it)
// gives ok: there is nothing more to wait for. Else kWriteError.
Status syncData(NativeFile file);

// The names in a directory (a rename into it) are on the disk when this
// gives ok. dir is the directory as the destination holds it, whatever
// flags it was opened with. Gives ok or kWriteError.
Status syncDirectory(NativeFile dir);

// Asks the system to begin writing `bytes` bytes of an open file from
// `offset` to the disk, without waiting for them, so that a later
// syncData waits for the last of them alone: a hint, which does nothing
// where the system has no such call (it has one on Linux:
// sync_file_range).
void startWriteBack(NativeFile file, std::uint64_t offset, std::uint64_t bytes);
