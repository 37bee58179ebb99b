// How many threads a run uses.
#pragma once

#include <cstdint>

// The most threads a run starts, the calling thread included: past it the
// run is bound by the writing of its result, not by its pixel work
// (bench/e2e.sh measures it).
constexpr unsigned kThreadCap = 4;

// Results smaller than this are made on the calling thread alone: starting
// threads would cost more than they gain.
constexpr std::uint64_t kMinThreadedResult = std::uint64_t(4) << 20;

// The CPUs this process may run on: those of its affinity mask (so that
// taskset, cpusets and batch schedulers decide), lowered to the CPU quota
// of its control group (cgroup v2 cpu.max, or v1 cfs quota) rounded up.
// At least 1.
unsigned availableCpus();

// The threads for a result of resultBytes: the available CPUs up to
// kThreadCap, or 1 for a small result.
unsigned runThreads(std::uint64_t resultBytes);

// The CPU quota of a cgroup v2 cpu.max line ("max 100000", "150000 100000"),
// rounded up, or 0 for no quota (or a line that says nothing it understands).
unsigned quotaOfCpuMax(const char* line);
