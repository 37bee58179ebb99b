// The CPUs a test may pin a child to, and what the thread count gives there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The CPUs of this process's affinity mask, in order.
std::vector<int> allowedCpus();

// The CPUs as taskset -c takes them: "0,1,2".
std::string cpuList(const std::vector<int>& cpus);

// True when this process's control group, or one above it, sets a CPU
// quota (cgroup v2 cpu.max other than "max", v1 cpu.cfs_quota_us other
// than -1): the thread counts then depend on it, and tests that expect the
// count of an affinity mask skip.
bool cpuQuotaIsSet();

// The threads a run takes, as the README tells it: the CPUs it may run on,
// at most kThreadCap and one per MiB of the result, and 1 for a result
// under 4 MiB. Without a CPU quota.
unsigned expectedThreads(std::size_t cpus, std::uint64_t resultBytes);

// What a child pinned to cpus finds: availableCpus() and the runThreads of
// a result of resultBytes. ran is false when the pinning failed.
struct PinnedCounts {
    bool ran = false;
    unsigned cpus = 0;
    unsigned threads = 0;
};
PinnedCounts countsWhenPinned(const std::vector<int>& cpus, std::uint64_t resultBytes);

// taskset, which pins the run a test starts, and whether it is installed
// (POSIX; false elsewhere).
constexpr const char* kTaskset = "/usr/bin/taskset";
bool tasksetInstalled();

// A pinning a run is tried under: its name in a failure's trace, and its
// CPUs (empty: not pinned).
struct Pinning {
    std::string what;
    std::vector<int> cpus;
};

// No pinning, then the first one, two and so on up to `most` CPUs of this
// process's mask (those it has), each through taskset where it is
// installed (only no pinning without it).
std::vector<Pinning> pinningsUpTo(std::size_t most);

// The program that starts `program` WORDS under a pinning, and its
// arguments, the program's name first: taskset -c CPUS PROGRAM WORDS, or
// PROGRAM WORDS when not pinned.
struct PinnedCommand {
    std::string program;
    std::vector<std::string> args;
};
PinnedCommand pinnedCommand(const Pinning& pinning, const std::string& program, const std::vector<std::string>& words);
