// A run cut short by a console event, as far as Wine lets one be made:
// started by test_console_end.cpp in a folder that holds d.bmp, it begins
// the result's temporary file beside it, then calls, on its own thread,
// what the console handler does for Ctrl-C. (Wine sends no console event
// to a process without a console of its own, and makes none for it, so
// the handler's call by the system is not what is run here.) Exit codes
// of its own: 2 the end returned, 3 no temporary file was made.
#include <windows.h>

#include "engine/result_file.h"
#include "platform/windows/interrupt_hold.h"

namespace {

bool temporaryIsThere() {
    WIN32_FIND_DATAW found {};
    const HANDLE search = FindFirstFileW(L".rastrel-*", &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

}  // namespace

int main() {
    static const unsigned char kBytes[100] = {'B', 'M'};
    ResultFile result;
    if (!result.prepare("d.bmp", sizeof kBytes).ok() || !result.open().ok() ||
        !result.write(kBytes, sizeof kBytes).ok() || !temporaryIsThere()) {
        return 3;
    }
    endAfterConsoleEvent();
    return 2;
}
