// Files on Windows: handles opened by their UTF-16 names and read and
// written with the system's own calls, never through the C runtime, so no
// byte is ever translated.
#include "platform/file_io.h"

#include <windows.h>

#include "platform/system_error.h"
#include "platform/windows/wide_path.h"

namespace {

// No single call moves more than this (a DWORD count, kept well below it).
constexpr std::size_t kMaxCall = std::size_t(1) << 30;

}  // namespace

Status closeFile(NativeFile file) { return CloseHandle(file) ? okStatus() : lastSystemFault(StatusKind::kWriteError); }

Status openForReading(const char* path, UniqueFile& file, FileInfo& info) {
    WidePath wide;
    bool device = false;
    if (const Status full = fullWidePath(path, wide, device); !full.ok()) {
        return rewordAs(StatusKind::kOpenError, path, full);
    }
    HANDLE h = CreateFileW(wide.get(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (error == ERROR_ACCESS_DENIED) {
        // A folder opens only this way; reading it fails then, as on POSIX.
        const DWORD attributes = GetFileAttributesW(wide.get());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            h = CreateFileW(wide.get(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr);
            if (h == INVALID_HANDLE_VALUE) error = GetLastError();
        }
    }
    file.reset(fileOf(h));
    if (!file) return systemFault(StatusKind::kOpenError, std::int32_t(error), path);
    info.regular = false;
    info.size = 0;
    BY_HANDLE_FILE_INFORMATION facts {};
    if (GetFileType(h) == FILE_TYPE_DISK) {
        if (!GetFileInformationByHandle(h, &facts)) {
            const Status failed = lastSystemFault(StatusKind::kStatError, path);
            file.reset();
            return failed;
        }
        info.regular = (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        info.size = std::int64_t(std::uint64_t(facts.nFileSizeHigh) << 32 | facts.nFileSizeLow);
    }
    info.id = device && namesNullDevice(wide.get()) ? nullDeviceId() : idOfHandle(h);
    return okStatus();
}

Status readAt(NativeFile h, std::uint64_t offset, void* into, std::size_t n) {
    auto* p = static_cast<unsigned char*>(into);
    while (n != 0) {
        // The offset goes with each call: the handle's own position, which
        // every thread would share, plays no part.
        OVERLAPPED at {};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(h, p, DWORD(n < kMaxCall ? n : kMaxCall), &got, &at)) {
            // The end of the file met on the way is no error of the system's.
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) return fail(StatusKind::kReadError);
            return systemFault(StatusKind::kReadError, std::int32_t(error));
        }
        if (got == 0) return fail(StatusKind::kReadError);  // the file ends first
        p += got;
        n -= got;
        offset += got;
    }
    return okStatus();
}

Status readSome(NativeFile h, void* into, std::size_t n, std::size_t& got) {
    DWORD read = 0;
    if (!ReadFile(h, into, DWORD(n < kMaxCall ? n : kMaxCall), &read, nullptr)) {
        // The writing end of a pipe closed: its end, not an error.
        const DWORD error = GetLastError();
        if (error != ERROR_BROKEN_PIPE) return systemFault(StatusKind::kReadError, std::int32_t(error));
        read = 0;
    }
    got = read;
    return okStatus();
}

Status writeAll(NativeFile h, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (n != 0) {
        DWORD put = 0;
        if (!WriteFile(h, p, DWORD(n < kMaxCall ? n : kMaxCall), &put, nullptr)) {
            return lastSystemFault(StatusKind::kWriteError);
        }
        if (put == 0) return fail(StatusKind::kWriteError);
        p += put;
        n -= put;
    }
    return okStatus();
}

Status writeAt(NativeFile h, std::uint64_t offset, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (n != 0) {
        OVERLAPPED at {};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD put = 0;
        if (!WriteFile(h, p, DWORD(n < kMaxCall ? n : kMaxCall), &put, &at)) {
            return lastSystemFault(StatusKind::kWriteError);
        }
        if (put == 0) return fail(StatusKind::kWriteError);
        p += put;
        n -= put;
        offset += put;
    }
    return okStatus();
}

// Windows has no gathering write on a file opened for plain writes: two
// writes in turn.
Status writeBoth(NativeFile h, const void* a, std::size_t na, const void* b, std::size_t nb) {
    if (const Status first = writeAll(h, a, na); !first.ok()) return first;
    return writeAll(h, b, nb);
}

Status standardOutputId(FileId& id) {
    // The handle the C runtime's descriptor 1 stands for: the one the
    // process was started with, as printing to stdout uses it.
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == INVALID_HANDLE_VALUE) return lastSystemFault(StatusKind::kStatError);
    if (h == nullptr) return fail(StatusKind::kStatError);  // the process has none
    id = idOfHandle(h);
    return okStatus();
}

Status fileIdOfPath(const char* path, FileId& id) {
    WidePath wide;
    bool device = false;
    if (const Status full = fullWidePath(path, wide, device); !full.ok()) {
        return rewordAs(StatusKind::kStatError, path, full);
    }
    if (device) {
        // Only the null device has an identity a name can match.
        if (!namesNullDevice(wide.get())) return fail(StatusKind::kStatError, path);
        id = nullDeviceId();
        return okStatus();
    }
    const HANDLE h = CreateFileW(wide.get(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastSystemFault(StatusKind::kStatError, path);
    id = idOfHandle(h);
    CloseHandle(h);
    return okStatus();
}

bool isNullDevice(const FileId& id) { return id == nullDeviceId(); }
