// The CPUs of this process on Windows. A process cannot fork here, so the
// pinned counts are taken in this process with its affinity mask set to
// the CPUs, and the mask put back.
#include "support/cpus.h"

#include <windows.h>

#include "engine/thread_count.h"
#include "platform/cpu_count.h"

std::vector<int> allowedCpus() {
    std::vector<int> cpus;
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return cpus;
    for (int cpu = 0; cpu < int(sizeof(DWORD_PTR) * 8); ++cpu) {
        if ((process >> cpu & 1) != 0) cpus.push_back(cpu);
    }
    return cpus;
}

// A job object's CPU rate is the quota of Windows.
bool cpuQuotaIsSet() {
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    DWORD got = 0;
    return QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate, &got) &&
           (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE) != 0;
}

PinnedCounts countsWhenPinned(const std::vector<int>& cpus, std::uint64_t resultBytes) {
    PinnedCounts counts;
    DWORD_PTR before = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &before, &system)) return counts;
    DWORD_PTR mask = 0;
    for (int cpu : cpus) mask |= DWORD_PTR(1) << cpu;
    if (!SetProcessAffinityMask(GetCurrentProcess(), mask)) return counts;
    counts.cpus = availableCpus();
    counts.threads = runThreads(resultBytes);
    counts.ran = SetProcessAffinityMask(GetCurrentProcess(), before) != 0;
    return counts;
}

bool tasksetInstalled() { return false; }
