#include "support/cpus.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/thread_count.h"
#include "platform/cpu_count.h"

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

std::string cpuList(const std::vector<int>& cpus) {
    std::string list;
    for (int cpu : cpus) {
        if (!list.empty()) list += ',';
        list += std::to_string(cpu);
    }
    return list;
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
        _exit(write(fds[1], found, sizeof found) == ssize_t(sizeof found) ? 0 : 1);
    }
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
