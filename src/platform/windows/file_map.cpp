// Windows writes its result in file order: a run never fills a file
// through a mapping there (platform/file_map.h), and these calls say so.
#include "platform/file_map.h"

#include <windows.h>

#include "platform/system_error.h"

bool fillsThroughMappings() { return false; }

bool keptInMemoryOnly(NativeFile) { return false; }

Status sizeForFill(NativeFile, std::uint64_t) { return systemFault(StatusKind::kWriteError, ERROR_NOT_SUPPORTED); }

Status sizeOfFile(NativeFile file, std::uint64_t& bytes) {
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(file, &size)) return lastSystemFault(StatusKind::kWriteError);
    bytes = std::uint64_t(size.QuadPart);
    return okStatus();
}

Status MappedWindow::map(NativeFile, std::uint64_t, std::size_t) {
    return systemFault(StatusKind::kWriteError, ERROR_NOT_SUPPORTED);
}

Status MappedWindow::store(std::size_t, const void*, std::size_t) { return fail(StatusKind::kWriteError); }

Status MappedWindow::unmap() {
    base_ = nullptr;
    return okStatus();
}
