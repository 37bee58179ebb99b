#include "platform/durability.h"

#include <windows.h>

#include "platform/system_error.h"

Status syncData(NativeFile h) {
    if (h == kNoFile) return fail(StatusKind::kWriteError);
    // A console, a pipe or the null device holds nothing to flush.
    if (GetFileType(h) != FILE_TYPE_DISK) return okStatus();
    return FlushFileBuffers(h) ? okStatus() : lastSystemFault(StatusKind::kWriteError);
}

// A directory held for reading cannot be flushed on its own: a rename is
// a change of the file's own record, which the file system logs, and the
// rename that can ask for it is made to write through (destination.cpp).
Status syncDirectory(NativeFile) { return okStatus(); }

// Windows has no call that starts a write-back without waiting for it.
void startWriteBack(NativeFile, std::uint64_t, std::uint64_t) {}
