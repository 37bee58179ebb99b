#include <pthread.h>

#include <cstddef>
#include <cstring>

#include "platform/posix/interrupt_hold.h"
#include "platform/system_error.h"
#include "platform/thread.h"

static_assert(sizeof(pthread_t) <= 16 && alignof(pthread_t) <= 8, "Thread keeps a pthread_t");

namespace {

// A worker's stack: its work is loops over heap buffers and a few calls
// deep, far within this. The C library's default (8 MiB on Linux) would
// put the stacks of a run's threads past the cache it keeps of them, and
// it frees a stack past that cache with a munmap whose failure aborts the
// process.
constexpr std::size_t kWorkerStackBytes = std::size_t(1) << 20;

}  // namespace

struct ThreadEntry {
    static void* run(void* self) {
        Thread* t = static_cast<Thread*>(self);
        t->fn_(t->arg_);
        return nullptr;
    }
};

Status Thread::start(void (*fn)(void*), void* arg) {
    fn_ = fn;
    arg_ = arg;
    pthread_t id;
    {
        // The new thread inherits the mask: it never takes an interruption.
        const InterruptHold hold;
        pthread_attr_t attributes;
        // The pthread calls give their error code rather than setting errno.
        if (const int error = pthread_attr_init(&attributes); error != 0) {
            return systemFault(StatusKind::kCannotStartThread, error);
        }
        (void)pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
        const int error = pthread_create(&id, &attributes, ThreadEntry::run, this);
        (void)pthread_attr_destroy(&attributes);
        if (error != 0) return systemFault(StatusKind::kCannotStartThread, error);
    }
    std::memcpy(handle_, &id, sizeof id);
    started_ = true;
    return okStatus();
}

void Thread::join() {
    // Lets the destructor follow an explicit join harmlessly.
    if (!started_) return;
    pthread_t id;
    std::memcpy(&id, handle_, sizeof id);
    pthread_join(id, nullptr);
    started_ = false;
}
