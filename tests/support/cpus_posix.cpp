// The CPUs of this process on POSIX: the affinity mask, the control
// group's quota, and a child forked to be pinned.
#include "support/cpus.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "engine/thread_count.h"
#include "platform/cpu_count.h"

namespace {

// Asks the system which CPUs this process may use: the affinity mask through sched_getaffinity,
// and a quota by walking up the cgroup directories. countsWhenPinned narrows the mask in a forked
// child, so the calling process keeps its own, and gets both counts back through a pipe.
std::string firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether the file of `name` in the cgroup directory at root + path, or in
// one of its parents up to root, holds a line other than `none` (a missing
// file counts as none).
bool limitOnTheWay(const std::string& root, std::string path, const char* name, const std::string& none) {
    for (;;) {
        const std::string line = firstLineOf(root + path + "/" + name);
        // Only a prefix is compared, so "max 100000" is no limit while "50000 100000" is one.
        if (!line.empty() && line.rfind(none, 0) != 0) return true;
        if (path.empty() || path == "/") return false;
        // "/a/b" becomes "/a" and then the empty string, where root itself is checked and the loop
        // ends.
        path = path.substr(0, path.rfind('/'));
    }
}

}  // namespace

bool cpuQuotaIsSet() {
    std::ifstream cgroups("/proc/self/cgroup");
    std::string line;
    while (std::getline(cgroups, line)) {
        // hierarchy-ID:controller-list:path
        const std::size_t a = line.find(':');
        const std::size_t b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string path = line.substr(b + 1);
        // cgroup v2 leaves the controller list empty, as in "0::/path"; it may be mounted at
        // either root.
        if (controllers.empty()) {
            for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
                if (limitOnTheWay(root, path, "cpu.max", "max")) return true;
            }
        } else if ((',' + controllers + ',').find(",cpu,") != std::string::npos) {
            // The commas added on both sides make cpu match as a whole entry, not as the start of
            // cpuset or cpuacct.
            if (limitOnTheWay("/sys/fs/cgroup/" + controllers, path, "cpu.cfs_quota_us", "-1")) return true;
        }
    }
    return false;
}

std::vector<int> allowedCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

PinnedCounts countsWhenPinned(const std::vector<int>& cpus, std::uint64_t resultBytes) {
    PinnedCounts counts;
    int fds[2];
    if (pipe(fds) != 0) return counts;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus) CPU_SET(cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(1);
        const unsigned found[2] = {availableCpus(), runThreads(resultBytes)};
        // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
        // inherited from the parent.
        _exit(write(fds[1], found, sizeof found) == ssize_t(sizeof found) ? 0 : 1);
    }
    // The parent must drop its write end before reading: if the child exits without writing, read
    // then sees end of file instead of blocking.
    close(fds[1]);
    unsigned found[2] = {};
    const bool got = pid > 0 && read(fds[0], found, sizeof found) == ssize_t(sizeof found);
    close(fds[0]);
    int status = 1;
    if (pid > 0) waitpid(pid, &status, 0);
    if (!got || status != 0) return counts;
    counts.ran = true;
    counts.cpus = found[0];
    counts.threads = found[1];
    return counts;
}

bool tasksetInstalled() { return access(kTaskset, X_OK) == 0; }
