/*
 * Ignores SIGXFSZ, so an oversized write returns an error, then installs the handlers.
 */
#include "platform/process.h"

#include <csignal>

#include "platform/interrupt.h"

bool prepareProcess(int&, char**&) {
    std::signal(SIGXFSZ, SIG_IGN);
    installInterruptCleanup();
    return true;
}
