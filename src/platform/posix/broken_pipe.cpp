#include "platform/broken_pipe.h"

#include <signal.h>

namespace {

// The disposition before the one held now.
struct sigaction gPrevious;
bool gSaved = false;

}  // namespace

BrokenPipeIgnored::BrokenPipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // A signal raised by a write while it is ignored is discarded, not kept
    // pending for the moment it is restored.
    gSaved = sigaction(SIGPIPE, &ignore, &gPrevious) == 0;
}

BrokenPipeIgnored::~BrokenPipeIgnored() {
    if (gSaved) (void)sigaction(SIGPIPE, &gPrevious, nullptr);
    gSaved = false;
}
