#include "engine/thread_count.h"

#include <algorithm>

#include "platform/cpu_count.h"

unsigned threadsFor(std::uint64_t resultBytes, unsigned cpus) {
    if (resultBytes < kMinThreadedResult) return 1;
    const std::uint64_t bySize = resultBytes / kResultBytesPerThread;
    const unsigned most = bySize < kThreadCap ? unsigned(bySize) : kThreadCap;
    return std::clamp(cpus, 1u, most);
}

unsigned runThreads(std::uint64_t resultBytes) {
    // Counting CPUs reads files: not worth it for a result made alone anyway.
    if (resultBytes < kMinThreadedResult) return 1;
    return threadsFor(resultBytes, availableCpus());
}
