#include "engine/thread_count.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// The first line of a small kernel file, or "" when it cannot be read.
std::string firstLine(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (f == nullptr) return "";
    char line[512];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got) return "";
    line[std::strcspn(line, "\n")] = '\0';
    return line;
}

// a / b rounded up; 0 (no limit) when that is more CPUs than a count holds.
unsigned ceilDiv(unsigned long long a, unsigned long long b) {
    const unsigned long long q = a / b + (a % b != 0 ? 1 : 0);
    return q > UINT_MAX ? 0 : unsigned(q);
}

// The smallest quota on the way from the process's cgroup up to the root.
unsigned cgroupQuota() {
    unsigned best = 0;
    std::FILE* f = std::fopen("/proc/self/cgroup", "re");
    if (f == nullptr) return 0;
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        // "ID:CONTROLLERS:PATH": v2 is "0::PATH"; v1 names the cpu controller.
        char* first = std::strchr(line, ':');
        char* second = first != nullptr ? std::strchr(first + 1, ':') : nullptr;
        if (second == nullptr) continue;
        const std::string controllers(first + 1, second);
        std::string path = second + 1;
        const bool v2 = controllers.empty();
        const bool v1 = !v2 && (controllers == "cpu" || controllers.rfind("cpu,", 0) == 0 ||
                                controllers.find(",cpu,") != std::string::npos ||
                                (controllers.size() > 4 && controllers.compare(controllers.size() - 4, 4, ",cpu") == 0));
        if (!v2 && !v1) continue;
        const std::string root = "/sys/fs/cgroup/" + controllers;  // v1
        for (;;) {
            unsigned quota = 0;
            if (v2) {
                // The unified hierarchy, on its own or beside v1 controllers.
                for (const char* r : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
                    const unsigned q = quotaOfCpuMax(firstLine(r + path + "/cpu.max").c_str());
                    if (q != 0 && (quota == 0 || q < quota)) quota = q;
                }
            } else {
                const long long q = std::atoll(firstLine(root + path + "/cpu.cfs_quota_us").c_str());
                const long long p = std::atoll(firstLine(root + path + "/cpu.cfs_period_us").c_str());
                if (q > 0 && p > 0) quota = ceilDiv((unsigned long long)q, (unsigned long long)p);
            }
            if (quota != 0 && (best == 0 || quota < best)) best = quota;
            if (path.empty() || path == "/") break;
            const std::size_t slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    }
    std::fclose(f);
    return best;
}

unsigned affinityCpus() {
#if defined(__linux__)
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
#endif
    return 1;
}

}  // namespace

unsigned quotaOfCpuMax(const char* line) {
    unsigned long long quota = 0;
    unsigned long long period = 0;
    // The kernel writes both numbers in plain digits; sscanf alone would take a sign too.
    if (line[std::strspn(line, "0123456789 \n")] != '\0') return 0;
    if (std::sscanf(line, "%llu %llu", &quota, &period) != 2 || quota == 0 || period == 0) return 0;
    return ceilDiv(quota, period);
}

unsigned availableCpus() {
    unsigned cpus = affinityCpus();
    const unsigned quota = cgroupQuota();
    if (quota != 0) cpus = std::min(cpus, quota);
    return std::max(cpus, 1u);
}

unsigned runThreads(std::uint64_t resultBytes) {
    if (resultBytes < kMinThreadedResult) return 1;
    return std::min(availableCpus(), kThreadCap);
}
