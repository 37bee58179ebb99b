// What the CPU helpers compute the same way on every system.
#include "support/cpus.h"

#include "engine/thread_count.h"

// Works out the thread count a test should expect and builds the command lines that run a program
// on chosen CPUs. pinningsUpTo makes the pinnings, and pinnedCommand turns one into a program and
// its arguments, both using cpuList to write the CPUs.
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
    // Compared in 64 bits before the cast, so a huge size is not cut short where size_t has 32.
    // With 5 MiB, bySize is 5 and at most 5 threads result.
    const std::size_t most = bySize < kThreadCap ? std::size_t(bySize) : kThreadCap;
    return unsigned(cpus < most ? cpus : most);
}

std::vector<Pinning> pinningsUpTo(std::size_t most) {
    std::vector<Pinning> list{{"not pinned", {}}};
    if (!tasksetInstalled()) return list;
    const std::vector<int> cpus = allowedCpus();
    for (std::size_t n = 1; n <= most && n <= cpus.size(); ++n) {
        const std::vector<int> first(cpus.begin(), cpus.begin() + std::ptrdiff_t(n));
        list.push_back({"taskset -c " + cpuList(first), first});
    }
    return list;
}

PinnedCommand pinnedCommand(const Pinning& pinning, const std::string& program, const std::vector<std::string>& words) {
    PinnedCommand command{program, {}};
    if (!pinning.cpus.empty()) command = {kTaskset, {"taskset", "-c", cpuList(pinning.cpus)}};
    command.args.push_back(program);
    command.args.insert(command.args.end(), words.begin(), words.end());
    return command;
}
