// Reading a CPU quota out of the control-group files. Plain file reads of
// text the kernel writes; the process's own groups are looked up only
// where the system has them (linux/cpu_count.cpp).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/cgroup_quota.h"

namespace {

constexpr std::size_t kPathMax = 8192;

// The first line of a small file, without its newline, into line (at
// least 2 bytes); "" when it cannot be read.
void firstLine(const char* path, char* line, int size) {
    line[0] = '\0';
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return;
    if (std::fgets(line, size, f) == nullptr) line[0] = '\0';
    std::fclose(f);
    line[std::strcspn(line, "\n")] = '\0';
}

// a / b rounded up; 0 (no limit) when that is more CPUs than a count holds.
unsigned ceilDiv(unsigned long long a, unsigned long long b) {
    const unsigned long long q = a / b + (a % b != 0 ? 1 : 0);
    return q > UINT_MAX ? 0 : unsigned(q);
}

// The smaller quota of two, 0 standing for none.
unsigned tighter(unsigned a, unsigned b) { return a == 0 || (b != 0 && b < a) ? b : a; }

// Whether a comma-separated list of controllers names "cpu".
bool namesCpu(const char* controllers) {
    for (const char* p = controllers; *p != '\0';) {
        const std::size_t n = std::strcspn(p, ",");
        if (n == 3 && std::strncmp(p, "cpu", 3) == 0) return true;
        p += n;
        if (*p == ',') ++p;
    }
    return false;
}

// The quota the files of one group directory set: cpu.max (v2) or the
// cfs quota and period (v1).
unsigned quotaAt(const char* dir, bool v2) {
    char path[kPathMax];
    char line[512];
    if (v2) {
        if (std::snprintf(path, sizeof path, "%s/cpu.max", dir) >= int(sizeof path)) return 0;
        firstLine(path, line, sizeof line);
        return quotaOfCpuMax(line);
    }
    if (std::snprintf(path, sizeof path, "%s/cpu.cfs_quota_us", dir) >= int(sizeof path)) return 0;
    firstLine(path, line, sizeof line);
    const long long quota = std::atoll(line);
    if (std::snprintf(path, sizeof path, "%s/cpu.cfs_period_us", dir) >= int(sizeof path)) return 0;
    firstLine(path, line, sizeof line);
    const long long period = std::atoll(line);
    return quota > 0 && period > 0 ? ceilDiv((unsigned long long)quota, (unsigned long long)period) : 0;
}

// The smallest quota from group `path` up to the root of a hierarchy
// mounted at `mount`.
unsigned quotaUpFrom(const char* mount, char* path, bool v2) {
    unsigned best = 0;
    char dir[kPathMax];
    for (;;) {
        // "/" itself adds nothing to the mount's own directory.
        const char* tail = std::strcmp(path, "/") == 0 ? "" : path;
        if (std::snprintf(dir, sizeof dir, "%s%s", mount, tail) < int(sizeof dir)) best = tighter(best, quotaAt(dir, v2));
        char* slash = std::strrchr(path, '/');
        if (path[0] == '\0' || std::strcmp(path, "/") == 0 || slash == nullptr) break;
        if (slash == path) {
            path[1] = '\0';
        } else {
            *slash = '\0';
        }
    }
    return best;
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

unsigned cgroupCpuQuota(const char* cgroupList, const char* root) {
    std::FILE* f = std::fopen(cgroupList, "r");
    if (f == nullptr) return 0;
    unsigned best = 0;
    char line[4096];
    char mount[kPathMax];
    char path[kPathMax];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        // "ID:CONTROLLERS:PATH": v2 is "0::PATH"; v1 names the cpu controller.
        char* first = std::strchr(line, ':');
        char* second = first != nullptr ? std::strchr(first + 1, ':') : nullptr;
        if (second == nullptr) continue;
        *second = '\0';
        const char* controllers = first + 1;
        const bool v2 = controllers[0] == '\0';
        if (!v2 && !namesCpu(controllers)) continue;
        if (std::strlen(second + 1) >= sizeof path) continue;
        if (v2) {
            // The unified hierarchy, on its own or beside v1 controllers.
            for (const char* sub : {"", "/unified"}) {
                if (std::snprintf(mount, sizeof mount, "%s%s", root, sub) >= int(sizeof mount)) continue;
                std::strcpy(path, second + 1);
                best = tighter(best, quotaUpFrom(mount, path, true));
            }
        } else if (std::snprintf(mount, sizeof mount, "%s/%s", root, controllers) < int(sizeof mount)) {
            std::strcpy(path, second + 1);
            best = tighter(best, quotaUpFrom(mount, path, false));
        }
    }
    std::fclose(f);
    return best;
}
