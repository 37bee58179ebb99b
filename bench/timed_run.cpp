// Runs a program once and tells how long it took and how much it held.
//
//   rastrel_timed REPORT PROGRAM [ARGS...]
//
// Starts PROGRAM (searched in PATH) with its standard streams as given,
// waits for it and writes one line to the file REPORT:
//
//   SECONDS MAXRSS_KIB CPU_SECONDS STATUS
//
// SECONDS is the wall time from just before the start to the end of the
// wait, MAXRSS_KIB the child's peak resident set (wait4's ru_maxrss, the
// figure `/usr/bin/time -f %M` prints), CPU_SECONDS its user and system
// time, STATUS its exit status (128 + the signal when killed). The exit
// status is the child's, or 127 when it could not be started.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

double since(const timespec& t0) {
    timespec t1{};
    clock_gettime(CLOCK_MONOTONIC, &t1);
    return double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) * 1e-9;
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: rastrel_timed REPORT PROGRAM [ARGS...]\n", stderr);
        return 127;
    }
    timespec t0{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("rastrel_timed: fork");
        return 127;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int wstatus = 0;
    rusage usage{};
    pid_t got = 0;
    do {
        got = wait4(pid, &wstatus, 0, &usage);
    } while (got < 0 && errno == EINTR);
    const double wall = since(t0);
    if (got != pid) {
        std::perror("rastrel_timed: wait4");
        return 127;
    }
    const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    std::FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr) {
        std::perror(argv[1]);
        return 127;
    }
    std::fprintf(report, "%.6f %ld %.6f %d\n", wall, usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime),
                 status);
    if (std::fclose(report) != 0) return 127;
    return status;
}
