// How many threads a run uses.
#pragma once

#include <cstdint>

// kThreadCap, the most threads a run starts, the calling thread included,
// and kWriterThreadCap, the most of a result written in file order: set in
// CMakeLists.txt (RASTREL_THREAD_CAP, RASTREL_WRITER_THREAD_CAP), the one
// value of the code and the manual page.
#include "engine/thread_cap.h"

// Results smaller than this are made on the calling thread alone: starting
// threads would cost more than they gain.
constexpr std::uint64_t kMinThreadedResult = std::uint64_t(4) << 20;

// A run starts no more than one thread per this many bytes of its result:
// a small result is over before more threads pay for their start (4 at a
// result of 4 MiB, the cap from 8 MiB).
constexpr std::uint64_t kResultBytesPerThread = std::uint64_t(1) << 20;

// The threads for a result of resultBytes on `cpus` available CPUs: the
// CPUs up to kThreadCap and one per kResultBytesPerThread, or 1 for a
// small result.
unsigned threadsFor(std::uint64_t resultBytes, unsigned cpus);

// threadsFor this process's available CPUs (platform/cpu_count.h).
unsigned runThreads(std::uint64_t resultBytes);
