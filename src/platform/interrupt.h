// Cleaning up after the signals that stop a run from outside (SIGINT,
// SIGTERM and SIGHUP on POSIX; on Windows the console's events, Ctrl-C,
// Ctrl-Break, the console closed, a log-off or a shutdown, after which the
// process ends with STATUS_CONTROL_C_EXIT: see windows/interrupt.cpp, where
// the handler runs on a thread of its own and InterruptBlock is a lock).
//
// While a temporary file exists, one of these signals removes it (the
// destination it would replace stays exactly as it was), and the process
// then dies of the same signal, so that its parent sees it. The handler
// uses async-signal-safe calls only: the file's directory and name are
// static, set and cleared with the signals blocked, and a flag says
// whether they hold a file. The band driver's workers start with the
// signals blocked, so the handler runs on the calling thread alone.
#pragma once

// Installs the handler for each of the signals that was not ignored when
// the program started (nohup, background jobs): those stay ignored.
void installInterruptCleanup();

// Blocks the signals in this thread for its lifetime (on Windows: holds
// off the console handler, which waits for the block to end).
class InterruptBlock {
public:
    InterruptBlock();
    ~InterruptBlock();
    InterruptBlock(const InterruptBlock&) = delete;
    InterruptBlock& operator=(const InterruptBlock&) = delete;

private:
    // The thread's signal mask before, in the system's own form.
    alignas(8) unsigned char previous_[128];
};

// The temporary file a signal must remove: name in the directory dirFd.
// Call with the signals blocked. A name too long to keep is not armed.
void armInterruptCleanup(int dirFd, const char* name);
// No file to remove any more. Call with the signals blocked.
void disarmInterruptCleanup();
