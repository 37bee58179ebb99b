// The CPUs a test may pin a child to, and what the thread count gives there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The CPUs of this process's affinity mask, in order.
std::vector<int> allowedCpus();

// The CPUs as taskset -c takes them: "0,1,2".
std::string cpuList(const std::vector<int>& cpus);

// What a child pinned to cpus finds: availableCpus() and the runThreads of
// a result of resultBytes. ran is false when the pinning failed.
struct PinnedCounts {
    bool ran = false;
    unsigned cpus = 0;
    unsigned threads = 0;
};
PinnedCounts countsWhenPinned(const std::vector<int>& cpus, std::uint64_t resultBytes);
