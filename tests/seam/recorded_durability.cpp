/*
 * Answers the sync calls without syncing: each first adds what the file system shows to the one
 * shared SyncWatch, then gives success or the failure chosen there.
 */
#include "seam/recorded_durability.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "platform/durability.h"
#include "platform/system_error.h"
#include "support/run_program.h"

namespace {

// Gives -1 when the size cannot be read.
long long sizeOf(NativeFile file) {
#if defined(_WIN32)
    LARGE_INTEGER size {};
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
#else
    struct stat st {};
    return fstat(file, &st) == 0 ? st.st_size : -1;
#endif
}

void note(SyncCall call, long long fileSize) {
    SyncWatch& watch = syncWatch();
    SyncSeen seen{call, fileSize, {}};
    // Read by name, not through the synced handle: before a rename this gives the old file's
    // bytes, after it the new ones.
    if (fileExists(watch.destination)) seen.atName = readFile(watch.destination);
    watch.seen.push_back(seen);
}

}  // namespace

SyncWatch& syncWatch() {
    static SyncWatch watch;
    return watch;
}

Status syncData(NativeFile file) {
    note(SyncCall::kData, sizeOf(file));
    return syncWatch().failData ? systemFault(StatusKind::kWriteError, kFailedSyncCode) : okStatus();
}

Status syncDirectory(NativeFile) {
    note(SyncCall::kDirectory, -1);
    return syncWatch().failDirectory ? systemFault(StatusKind::kWriteError, kFailedSyncCode) : okStatus();
}

// Not recorded: a hint that changes nothing the tests look at.
void startWriteBack(NativeFile, std::uint64_t, std::uint64_t) {}
