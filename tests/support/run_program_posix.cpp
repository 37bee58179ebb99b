// Children, temporary directories and files on POSIX: fork and exec, pipes
// read with poll.
#include "support/run_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {

// In the forked child: the descriptors, the limits and the signals the
// options ask for, then the program. Never returns.
[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options, int outFd, int errFd) {
    // dup2 leaves the copies open across exec; the pipes themselves close.
    if (!options.stdoutFile.empty()) {
        const int file = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Status 126 marks a failed setup, 127 below a failed exec; the parent sees both as
        // ordinary exit statuses.
        if (file < 0) _exit(126);
        dup2(file, 1);
    } else {
        dup2(outFd, 1);
    }
    dup2(errFd, 2);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    // If the parent ran with a standard descriptor closed, open may have returned 0 to 2 itself,
    // which must stay open.
    if (devNull > 2) close(devNull);
    // Comes after stdoutFile is opened and before execv: a relative stdoutFile is taken from the
    // parent's directory, a relative program path from workDir.
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
    if (options.fileSizeLimit >= 0) {
        // An ignored signal stays ignored across exec. Then a write past the limit fails with
        // EFBIG; with the default action the signal ends the child.
        signal(SIGXFSZ, options.ignoreSigxfsz ? SIG_IGN : SIG_DFL);
        rlimit lim{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (options.addressSpaceLimit >= 0) {
        rlimit lim{rlim_t(options.addressSpaceLimit), rlim_t(options.addressSpaceLimit)};
        setrlimit(RLIMIT_AS, &lim);
    }
    // What a shell gives a command: a closed pipe ends it.
    signal(SIGPIPE, SIG_DFL);
    // After the SIGPIPE reset, so that a SIGPIPE listed here stays ignored.
    for (int s : options.ignoredSignals) signal(s, SIG_IGN);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Not exit, which would run the parent's exit handlers and flush its stdio buffers a second
    // time from the forked copy.
    _exit(127);
}

}  // namespace

// Every early return leaves pid_ at 0, which started() reports as false and wait() turns into
// status -1.
Child::Child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) execChild(program, args, options, outPipe[1], options.mergeOutput ? outPipe[1] : errPipe[1]);
    // The parent must give up its writing ends, or the pipes would never reach their end and
    // wait() would hang.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return;
    }
    pid_ = pid;
    fds_[0] = outPipe[0];
    fds_[1] = errPipe[0];
}

Child::~Child() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);  // ends a stopped child too
        reap(0);
    }
    for (int fd : fds_) {
        if (fd >= 0) close(fd);
    }
}

// The options go to wait4: 0 blocks until the end, WNOHANG only looks, WUNTRACED also returns on a
// stop. A stop gives false, like a child still running. The end can be collected just once, so it
// is stored and later calls answer from ended_.
bool Child::reap(int options) {
    if (ended_) return true;
    int wstatus = 0;
    rusage usage{};
    pid_t got = 0;
    while ((got = wait4(pid_, &wstatus, options, &usage)) < 0 && errno == EINTR) {
    }
    if (got != pid_ || (!WIFEXITED(wstatus) && !WIFSIGNALED(wstatus))) return false;
    wstatus_ = wstatus;
    maxRssKiB_ = usage.ru_maxrss;
    ended_ = true;
    return true;
}

// Does at most one read per stream, so callers loop. A closed stream keeps its slot with
// descriptor -1, which poll skips. A hangup sets revents too, and the read that follows returns 0
// and closes that end.
void Child::collect(int timeoutMs) {
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) return;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
        if (fds_[i] < 0 || fds[i].revents == 0) continue;
        const ssize_t n = read(fds_[i], buf, sizeof buf);
        if (n > 0) {
            shown_[i].append(buf, std::size_t(n));
        } else if (n == 0 || errno != EINTR) {
            close(fds_[i]);
            fds_[i] = -1;
        }
    }
}

bool Child::readOutputUntil(const std::string& text) {
    // Searches all output since the start, so text split over two reads is found, and text already
    // shown succeeds at once.
    while (shown_[0].find(text) == std::string::npos) {
        if (fds_[0] < 0) return false;
        collect(-1);
    }
    return true;
}

bool Child::ended() { return pid_ > 0 && reap(WNOHANG); }

bool Child::stopWhen(const std::function<bool()>& condition) {
    if (pid_ <= 0) return false;
    while (!reap(WNOHANG)) {
        // Empties the pipes without waiting, so that the child cannot block on a full one while
        // the condition is watched.
        collect(0);
        if (!condition()) continue;
        kill(pid_, SIGSTOP);
        // Waits for the stop, or for the end when that came first.
        if (reap(WUNTRACED)) return false;
        // The child ran on between the first check and the stop, so only this second check
        // describes its frozen state. After true the caller must resume or kill it before wait(),
        // which would otherwise block.
        if (condition()) return true;
        kill(pid_, SIGCONT);
    }
    return false;
}

void Child::signal(int sig) const {
    // kill with pid 0 would signal the test's own process group, and once reaped the number may
    // belong to another process.
    if (pid_ > 0 && !ended_) kill(pid_, sig);
}

void Child::resume() const { signal(SIGCONT); }

// Both streams are read to their end before the child is reaped; waiting first could deadlock with
// a child blocked on a full pipe.
RunResult Child::wait() {
    RunResult result;
    if (pid_ <= 0) return result;
    while (fds_[0] >= 0 || fds_[1] >= 0) collect(-1);
    if (!reap(0)) return result;
    result.signal = WIFSIGNALED(wstatus_) ? WTERMSIG(wstatus_) : 0;
    // A child killed by SIGKILL (9) gives 137, as in a shell.
    result.status = WIFEXITED(wstatus_) ? WEXITSTATUS(wstatus_) : 128 + WTERMSIG(wstatus_);
    result.out = shown_[0];
    result.err = shown_[1];
    result.rawOut = shown_[0];
    result.rawErr = shown_[1];
    result.maxRssKiB = maxRssKiB_;
    return result;
}

bool threadBlocks(ProcessId pid, int sig) {
    const std::string status = readText(concat("/proc/", std::to_string(pid), "/task/", std::to_string(pid), "/status"));
    const std::size_t at = status.find("\nSigBlk:");
    if (at == std::string::npos) return false;
    // The 8 skips "\nSigBlk:". The mask is hexadecimal with signal n at bit n - 1: SIGTERM (15)
    // blocked alone reads 4000, bit 14. A process that is gone gives empty text and so false
    // above.
    const unsigned long long mask = std::strtoull(status.c_str() + at + 8, nullptr, 16);
    return (mask >> (sig - 1) & 1) != 0;
}

bool holdsTemporary(ProcessId pid, const std::string& directory) {
    if (hasTemporary(directory)) return true;
    // An unnamed file shows in /proc as its directory's "#INODE (deleted)".
    const std::string fds = concat("/proc/", std::to_string(pid), "/fd");
    const std::string unnamed = directory + "/#";
    for (const std::string& fd : listDirectory(fds)) {
        char target[4096];
        const ssize_t n = readlink(concat(fds, "/", fd).c_str(), target, sizeof target - 1);
        // readlink fails for a descriptor closed since the listing; that one is skipped.
        if (n <= 0) continue;
        const std::string link(target, std::size_t(n));
        const std::string deleted = " (deleted)";
        // For directory /tmp/d, "/tmp/d/#12 (deleted)" matches, but "/tmp/d/#x/f (deleted)" does
        // not, because of its further slash. The prefix is compared as text, so the directory must
        // be spelled as the kernel shows it.
        if (link.rfind(unnamed, 0) == 0 && link.size() > deleted.size() &&
            link.compare(link.size() - deleted.size(), deleted.size(), deleted) == 0 &&
            link.find('/', unnamed.size()) == std::string::npos) {
            return true;
        }
    }
    return false;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rastrel-test-XXXXXX").string();
    // mkdtemp fills in the X's in place. On failure path_ stays empty, and the destructor then
    // removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Make read-only subdirectories removable again first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Done before the iterator advances, since advancing is what opens the subdirectory.
        if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ec);
}

bool resizeFile(const std::string& path, long long size) { return truncate(path.c_str(), off_t(size)) == 0; }

// The umask can take bits from 0755; a directory that already exists gives false.
bool makeDirectory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }
