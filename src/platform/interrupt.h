// Cleaning up after the signals that stop a run from outside (SIGINT,
// SIGTERM and SIGHUP on POSIX; on Windows the console's events, Ctrl-C,
// Ctrl-Break, the console closed, a log-off or a shutdown, after which the
// process ends with STATUS_CONTROL_C_EXIT).
//
// While a temporary file exists (platform/destination.h), one of these
// removes it (the destination it would replace stays exactly as it was),
// and the process then dies of the same signal, so that its parent sees
// it. Each system's destination code arms and disarms the clean-up, and
// makes, renames and removes the file, with the handler held off
// (posix/interrupt_hold.h, windows/interrupt_hold.h); worker threads take
// none of these (platform/thread.h).
#pragma once

// Installs the handler for each of the signals that was not ignored when
// the program started (nohup, background jobs): those stay ignored.
void installInterruptCleanup();

// A file written in place is never left half old, half new by one of
// these: the run holds them off in its own thread while it writes one
// (deferInterrupts), asks between writes whether one came
// (interruptPending), puts the old bytes back when one did, and then lets
// it end the run (allowInterrupts). Worker threads hold them off always.
// Not nested; each defer is followed by one allow.
void deferInterrupts();
bool interruptPending();
void allowInterrupts();
