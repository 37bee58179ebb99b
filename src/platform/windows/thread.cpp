#include <windows.h>

#include <process.h>

#include <cstdint>
#include <cstring>

#include "platform/system_error.h"
#include "platform/thread.h"

static_assert(sizeof(HANDLE) <= 16 && alignof(HANDLE) <= 8, "Thread keeps a HANDLE");

struct ThreadEntry {
    static unsigned __stdcall run(void* self) {
        Thread* t = static_cast<Thread*>(self);
        t->fn_(t->arg_);
        return 0;
    }
};

// A worker needs nothing to stay clear of the console's events: they have
// a thread of their own (interrupt.cpp).
Status Thread::start(void (*fn)(void*), void* arg) {
    fn_ = fn;
    arg_ = arg;
    // The C runtime's own start, so that its per-thread state is set up.
    const std::uintptr_t h = _beginthreadex(nullptr, 0, ThreadEntry::run, this, 0, nullptr);
    // _beginthreadex fails when CreateThread does (its arguments here are
    // always good), and leaves the system's code.
    if (h == 0) return lastSystemFault(StatusKind::kCannotStartThread);
    const HANDLE handle = reinterpret_cast<HANDLE>(h);
    std::memcpy(handle_, &handle, sizeof handle);
    started_ = true;
    return okStatus();
}

void Thread::join() {
    if (!started_) return;
    HANDLE handle;
    std::memcpy(&handle, handle_, sizeof handle);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    started_ = false;
}
