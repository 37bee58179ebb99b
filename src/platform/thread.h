// The band driver's worker threads, started and joined without exceptions.
#pragma once

#include "core/status.h"

// A worker thread running fn(arg). A worker takes none of the
// interruptions of platform/interrupt.h: their handler runs on the thread
// that started the run (POSIX: the worker starts with the signals
// blocked; Windows: the console's events have a thread of their own). A
// thread that cannot start is no error for its caller: start says so and
// the caller goes on without it.
class Thread {
public:
    Thread() = default;
    ~Thread() { join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread. Gives ok, or kCannotStartThread with the system's
    // code when the system would not.
    Status start(void (*fn)(void*), void* arg);
    // Waits for it to end, if it was started.
    void join();

private:
    void (*fn_)(void*) = nullptr;
    void* arg_ = nullptr;
    bool started_ = false;
    // The system's handle of the thread.
    alignas(8) unsigned char handle_[16] = {};

    friend struct ThreadEntry;
};

// A pause of a few dozen cycles in a busy wait, where the CPU has one: the
// waiting core gives way to its sibling and to the memory it watches.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}
