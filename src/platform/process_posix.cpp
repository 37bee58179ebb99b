/*
 * Sets signal dispositions for the whole process and leaves the arguments untouched.
 */
#include "platform/process.h"

#include <csignal>

#include "platform/interrupt.h"

Status prepareProcess(int&, char**&) {
    std::signal(SIGXFSZ, SIG_IGN);
    installInterruptCleanup();
    return okStatus();
}
