#include "platform/windows/wide_path.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/system_error.h"
#include "platform/utf16.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows names are UTF-16");

namespace {

// The identities of what the system gives none: a device number no disk
// volume has, and a count.
constexpr std::uint64_t kNoVolume = ~std::uint64_t(0);
volatile LONG64 gUnnamed = 0;

bool startsWith(const wchar_t* s, const wchar_t* prefix) {
    return std::wcsncmp(s, prefix, std::wcslen(prefix)) == 0;
}

// Replaces the first `drop` units of s, n units long without its NUL, by
// prefix: what follows them (and the NUL) moves to make room. False when
// the result would not fit.
bool prepend(wchar_t* s, std::size_t n, const wchar_t* prefix, std::size_t drop) {
    const std::size_t p = std::wcslen(prefix);
    if (n - drop + p + 1 > WidePath::kUnits) return false;
    std::memmove(s + p, s + drop, (n - drop + 1) * sizeof(wchar_t));
    std::memcpy(s, prefix, p * sizeof(wchar_t));
    return true;
}

}  // namespace

WidePath::WidePath() : units_(new (std::nothrow) wchar_t[kUnits]) {
    if (units_ != nullptr) units_[0] = L'\0';
}

WidePath::~WidePath() { delete[] units_; }

Status toWide(const char* name, WidePath& wide) {
    if (!wide.ok()) return fail(StatusKind::kNoMemory);
    const bool fits = utf8ToUtf16(name, reinterpret_cast<char16_t*>(wide.get()), WidePath::kUnits) >= 0;
    return fits ? okStatus() : fail(StatusKind::kNameTooLong, name);
}

Status fullWidePath(const char* name, WidePath& wide, bool& device) {
    device = false;
    const Status refused = fail(StatusKind::kNameTooLong, name);
    WidePath given;
    if (!wide.ok() || !toWide(name, given).ok() || given.get()[0] == L'\0') return refused;
    const DWORD n = GetFullPathNameW(given.get(), DWORD(WidePath::kUnits), wide.get(), nullptr);
    if (n == 0) return lastSystemFault(StatusKind::kNameTooLong, name);
    if (n >= WidePath::kUnits) return refused;
    wchar_t* s = wide.get();
    // Already in a form the system takes as it is.
    if (startsWith(s, L"\\\\?\\")) return okStatus();
    if (startsWith(s, L"\\\\.\\")) {
        device = true;
        return okStatus();
    }
    const bool fits = startsWith(s, L"\\\\") ? prepend(s, n, L"\\\\?\\UNC\\", 2) : prepend(s, n, L"\\\\?\\", 0);
    return fits ? okStatus() : refused;
}

bool namesNullDevice(const wchar_t* full) { return _wcsicmp(full, L"\\\\.\\NUL") == 0; }

Status pathInDirectory(NativeFile dir, const char* leaf, WidePath& wide) {
    const Status refused = fail(StatusKind::kCannotCreate, leaf);
    if (!wide.ok() || dir == kNoFile) return refused;
    // Where the directory is now, as the system finds it from its handle.
    DWORD n = GetFinalPathNameByHandleW(dir, wide.get(), DWORD(WidePath::kUnits), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return lastSystemFault(StatusKind::kCannotCreate, leaf);
    if (n >= WidePath::kUnits) return refused;
    wchar_t* s = wide.get();
    if (!startsWith(s, L"\\\\?\\") && !prepend(s, n, L"\\\\?\\", 0)) return refused;
    n = DWORD(std::wcslen(s));
    if (n != 0 && s[n - 1] != L'\\') {
        if (n + 1 >= WidePath::kUnits) return refused;
        s[n++] = L'\\';
    }
    return utf8ToUtf16(leaf, reinterpret_cast<char16_t*>(s + n), WidePath::kUnits - n) > 0 ? okStatus() : refused;
}

NativeFile fileOf(void* handle) { return handle == INVALID_HANDLE_VALUE ? kNoFile : handle; }

FileId nullDeviceId() { return FileId{kNoVolume, 0}; }

FileId idOfHandle(NativeFile handle) {
    const HANDLE h = handle;
    BY_HANDLE_FILE_INFORMATION info {};
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
        return FileId{info.dwVolumeSerialNumber,
                      std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    }
    return FileId{kNoVolume, std::uint64_t(InterlockedIncrement64(&gUnnamed))};
}

bool errorIsTransient(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

bool pauseBeforeRetry(int& attempt) {
    // As a scanner or an indexer lets go of a file it just looked at: most
    // are gone after some milliseconds.
    if (attempt >= 40) return false;
    Sleep(attempt < 10 ? 10 : 50);
    ++attempt;
    return true;
}
