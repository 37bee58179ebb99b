#include <pthread.h>

#include <cstring>

#include "platform/posix/interrupt_hold.h"
#include "platform/system_error.h"
#include "platform/thread.h"

static_assert(sizeof(pthread_t) <= 16 && alignof(pthread_t) <= 8, "Thread keeps a pthread_t");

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
        // pthread_create gives its error code rather than setting errno.
        if (const int error = pthread_create(&id, nullptr, ThreadEntry::run, this); error != 0) {
            return systemFault(StatusKind::kCannotStartThread, error);
        }
    }
    std::memcpy(handle_, &id, sizeof id);
    started_ = true;
    return okStatus();
}

void Thread::join() {
    if (!started_) return;
    pthread_t id;
    std::memcpy(&id, handle_, sizeof id);
    pthread_join(id, nullptr);
    started_ = false;
}
