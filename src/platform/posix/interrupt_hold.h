// The POSIX side of platform/interrupt.h that the other POSIX files share.
// The handler runs on whichever thread takes the signal; every worker
// starts with the signals blocked (thread.cpp), so that is the thread
// that started the run, and blocking them there holds the handler off.
#pragma once

#include <signal.h>

// SIGINT, SIGTERM and SIGHUP.
void interruptSignals(sigset_t& set);

// The interruption signals blocked in this thread for the hold's lifetime;
// a thread started meanwhile starts with them blocked.
class InterruptHold {
public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;

private:
    sigset_t previous_;
};

// The temporary file a signal must remove: name in the directory dir.
// Call within a hold. A name too long to keep is not armed.
void armInterruptCleanup(int dir, const char* name);
// No file to remove any more. Call within a hold.
void disarmInterruptCleanup();
