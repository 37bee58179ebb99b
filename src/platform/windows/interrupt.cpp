// Cleaning up after the console's events that stop a run: Ctrl-C,
// Ctrl-Break, the console window closed, the user logging off or the
// system shutting down. Windows runs the handler on a thread of its own,
// so the armed name is guarded by a lock rather than by a signal mask:
// InterruptHold holds it, and the handler takes it before it looks.
#include "platform/interrupt.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/windows/interrupt_hold.h"
#include "platform/windows/process.h"
#include "platform/windows/wide_path.h"

namespace {

// What the handler removes: the temporary file's whole name, made when it
// is armed (the handler itself then needs no more than DeleteFileW).
wchar_t gTempPath[WidePath::kUnits];
bool gTempArmed = false;

// A lock that a thread may take again while it holds it (a block inside a
// block), made before main by its constructor.
struct InterruptLock {
    CRITICAL_SECTION section;
    InterruptLock() { InitializeCriticalSection(&section); }
};
InterruptLock gLock;
// An event came while a file was written in place: the handler waits for
// the lock, which deferInterrupts holds until the old bytes are back.
volatile LONG gEventPending = 0;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    InterlockedExchange(&gEventPending, 1);
    endAfterConsoleEvent();
    return TRUE;
}

}  // namespace

void endAfterConsoleEvent() {
    // Held to the end: no thread arms, renames or removes a file after this.
    EnterCriticalSection(&gLock.section);
    if (gTempArmed) (void)DeleteFileW(gTempPath);
    gTempArmed = false;
    restoreConsoleCodePage();
    // How a console program ends on Ctrl-C when it does nothing of its own,
    // with no exit code of the C runtime run: the main thread may be frozen
    // holding a stream's lock, which that code would wait for.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
}

void installInterruptCleanup() {
    // A process started with Ctrl-C ignored (as its parent asked) gets no
    // Ctrl-C event at all: it stays ignored.
    (void)SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptHold::InterruptHold() { EnterCriticalSection(&gLock.section); }

InterruptHold::~InterruptHold() { LeaveCriticalSection(&gLock.section); }

void armInterruptCleanup(NativeFile dir, const char* name) {
    WidePath wide;
    if (!pathInDirectory(dir, name, wide).ok()) return;
    const std::size_t n = std::wcslen(wide.get());
    if (n >= WidePath::kUnits) return;
    std::memcpy(gTempPath, wide.get(), (n + 1) * sizeof(wchar_t));
    gTempArmed = true;
}

void disarmInterruptCleanup() { gTempArmed = false; }

void deferInterrupts() { EnterCriticalSection(&gLock.section); }

bool interruptPending() { return InterlockedCompareExchange(&gEventPending, 0, 0) != 0; }

// An event that came meanwhile ends the process on the handler's thread
// once the lock is let go: this thread waits for that end.
void allowInterrupts() {
    const bool pending = interruptPending();
    LeaveCriticalSection(&gLock.section);
    if (pending) Sleep(INFINITE);
}
