// The Windows side of platform/interrupt.h that the other Windows files
// share. The console's events are handled on a thread the system starts
// for them, so the armed name is guarded by a lock: a hold takes it, and
// the handler takes it before it looks.
#pragma once

#include "platform/file_io.h"

// The handler held off for the hold's lifetime (it waits for the hold to
// end). A hold may be taken again inside one.
class InterruptHold {
public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
};

// The temporary file an event must remove: name in the folder held open
// as dir. Call within a hold. A name too long to keep is not armed.
void armInterruptCleanup(NativeFile dir, const char* name);
// No file to remove any more. Call within a hold.
void disarmInterruptCleanup();

// What the handler does for an event that stops the run, on the thread
// it is called on: removes the armed file and ends the process with
// STATUS_CONTROL_C_EXIT, taking no lock of the C runtime.
void endAfterConsoleEvent();
