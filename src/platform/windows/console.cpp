/*
 * Answers separate platform questions with no shared state; a path that cannot be made full counts
 * as no stream.
 */
#include "platform/console.h"

#include <windows.h>

#include <cwchar>

#include "platform/windows/wide_path.h"

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    // The mode query fails on a file or pipe, so redirected output gives false.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool namesStream(const char* path) {
    WidePath wide;
    bool device = false;
    if (!fullWidePath(path, wide, device).ok()) return false;
    if (device) return true;
    // A pipe of another machine: "\\?\UNC\server\pipe\...".
    const wchar_t* s = wide.get();
    if (_wcsnicmp(s, L"\\\\?\\UNC\\", 8) == 0) {
        // For "\\?\UNC\srv\pipe\x", s + 8 is at "srv" and share at "\pipe\x".
        const wchar_t* share = std::wcschr(s + 8, L'\\');
        if (share != nullptr && _wcsnicmp(share, L"\\pipe\\", 6) == 0) return true;
    }
    const DWORD attributes = GetFileAttributesW(s);
    // The invalid value has all bits set, so a missing name would otherwise pass as a device.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0;
}

UserShell userShell() { return UserShell::kWindows; }
