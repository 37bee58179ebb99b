#include "platform/broken_pipe.h"

#include <signal.h>

#include <new>

static_assert(sizeof(struct sigaction) <= 256 && alignof(struct sigaction) <= 8,
              "BrokenPipeIgnored keeps a struct sigaction");

BrokenPipeIgnored::BrokenPipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // A signal raised by a write while it is ignored is discarded, not kept
    // pending for the moment it is restored.
    saved_ = sigaction(SIGPIPE, &ignore, new (previous_) struct sigaction) == 0;
}

BrokenPipeIgnored::~BrokenPipeIgnored() {
    if (saved_) (void)sigaction(SIGPIPE, std::launder(reinterpret_cast<const struct sigaction*>(previous_)), nullptr);
}
