#include "platform/interrupt.h"

#include <signal.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/interrupt_hold.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler may read: plain static storage, written only while the
// signals are blocked.
char gTempName[256];
int gTempDir = -1;
volatile sig_atomic_t gTempArmed = 0;

extern "C" void onInterrupt(int signal) {
    if (gTempArmed != 0) (void)unlinkat(gTempDir, gTempName, 0);
    gTempArmed = 0;
    // Die of the same signal: the default action, raised again. It stays
    // pending until the handler returns and the mask is restored.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    (void)sigaction(signal, &dfl, nullptr);
    (void)raise(signal);
}

}  // namespace

void installInterruptCleanup() {
    for (int s : kSignals) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = onInterrupt;
        // No second handler runs while one does.
        interruptSignals(act.sa_mask);
        (void)sigaction(s, &act, nullptr);
    }
}

void interruptSignals(sigset_t& set) {
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
}

InterruptHold::InterruptHold() {
    sigset_t set;
    interruptSignals(set);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

InterruptHold::~InterruptHold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void armInterruptCleanup(int dir, const char* name) {
    const std::size_t n = std::strlen(name);
    if (n >= sizeof gTempName) return;
    std::memcpy(gTempName, name, n + 1);
    gTempDir = dir;
    gTempArmed = 1;
}

void disarmInterruptCleanup() { gTempArmed = 0; }

namespace {

// The mask the run had before deferInterrupts, put back by allowInterrupts.
sigset_t gBeforeDeferred;

}  // namespace

void deferInterrupts() {
    sigset_t set;
    interruptSignals(set);
    pthread_sigmask(SIG_BLOCK, &set, &gBeforeDeferred);
}

bool interruptPending() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return false;
    for (int s : kSignals) {
        if (sigismember(&pending, s) == 1) return true;
    }
    return false;
}

// A signal that came meanwhile is taken here, before this returns.
void allowInterrupts() { pthread_sigmask(SIG_SETMASK, &gBeforeDeferred, nullptr); }
