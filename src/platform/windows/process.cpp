// The process on Windows: the command line is read in UTF-16, as the
// system keeps it, and held in UTF-8 like every name of the program; the
// console shows UTF-8 while the program runs; the console's events remove
// a temporary file before they end the run.
#include "platform/process.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <new>

#include "platform/interrupt.h"
#include "platform/system_error.h"
#include "platform/utf16.h"
#include "platform/windows/process.h"

namespace {

UINT gConsoleCodePage = 0;  // the console's own, while the program shows UTF-8

void restoreAtExit() { restoreConsoleCodePage(); }

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void restoreConsoleCodePage() {
    if (gConsoleCodePage != 0) (void)SetConsoleOutputCP(gConsoleCodePage);
}

Status prepareProcess(int& argc, char**& argv) {
    // A drive with no medium is an error to report, not a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    installInterruptCleanup();

    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr || count < 1) {
        const DWORD error = GetLastError();
        if (words != nullptr) LocalFree(words);
        // A failure the system gives no code for is told apart from the
        // words that are not UTF-8 (code 0): -1.
        return systemFault(StatusKind::kBadCommandLine, error != 0 ? std::int32_t(error) : -1);
    }
    // Kept to the end of the process, as the C runtime keeps its own argv.
    char** utf8 = new (std::nothrow) char*[std::size_t(count) + 1];
    Status status = utf8 != nullptr ? okStatus() : fail(StatusKind::kNoMemory);
    for (int i = 0; status.ok() && i < count; ++i) {
        const std::size_t units = std::wcslen(words[i]);
        const std::size_t room = units * 3 + 1;  // a unit takes at most 3 bytes, a pair 4
        utf8[i] = new (std::nothrow) char[room];
        if (utf8[i] == nullptr) {
            status = fail(StatusKind::kNoMemory);
        } else if (utf16ToUtf8(reinterpret_cast<const char16_t*>(words[i]), units, utf8[i], room) < 0) {
            status = fail(StatusKind::kBadCommandLine);
        }
    }
    LocalFree(words);
    if (!status.ok()) return status;
    utf8[count] = nullptr;
    argc = count;
    argv = utf8;

    // The echo and the messages are UTF-8: a console shows them so while
    // the program runs, and gets its own code page back at the end.
    if (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE)) {
        const UINT page = GetConsoleOutputCP();
        if (page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            gConsoleCodePage = page;
            std::atexit(restoreAtExit);
        }
    }
    return okStatus();
}
