// What the CPU helpers compute the same way on every system.
#include "support/cpus.h"

#include "engine/thread_count.h"

std::string cpuList(const std::vector<int>& cpus) {
    std::string list;
    for (int cpu : cpus) {
        if (!list.empty()) list += ',';
        list += std::to_string(cpu);
    }
    return list;
}

unsigned expectedThreads(std::size_t cpus, std::uint64_t resultBytes) {
    if (resultBytes < (std::uint64_t(4) << 20)) return 1;
    const std::uint64_t bySize = resultBytes >> 20;
    const std::size_t most = bySize < kThreadCap ? std::size_t(bySize) : kThreadCap;
    return unsigned(cpus < most ? cpus : most);
}
