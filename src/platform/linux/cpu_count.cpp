// The CPUs of the affinity mask, lowered to the control group's quota.
#include <sched.h>

#include <algorithm>

#include "platform/cgroup_quota.h"
#include "platform/cpu_count.h"

namespace {

unsigned affinityCpus() {
    // Large enough for any machine: the set grows until the kernel's mask fits.
    for (int cpus = 1024; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return 1;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        const int rc = sched_getaffinity(0, bytes, set);
        const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return unsigned(std::max(count, 1));
    }
    return 1;
}

}  // namespace

unsigned availableCpus() {
    unsigned cpus = affinityCpus();
    const unsigned quota = cgroupCpuQuota("/proc/self/cgroup", "/sys/fs/cgroup");
    if (quota != 0) cpus = std::min(cpus, quota);
    return std::max(cpus, 1u);
}
