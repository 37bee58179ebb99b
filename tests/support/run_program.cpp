#include "support/run_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

const char* const kUsageText =
    "\n\n"
    "Usage: Rastrel  dist.bmp = { OPE1 src.bmp | src1.bmp OPE2 {src2.bmp|:NUMBER} }\n\n"
    "          dist.bmp = not src.bmp \n"
    "          dist.bmp = src1.bmp {and|or|exor|add|sub|mul|div|cmp} {src2.bmp|:NUMBER}\n"
    "          dist.bmp = src1.bmp set :NUMBER\n"
    "\n"
    "          ( no-compressed Windows BMP file format. \"NOT OS2 format\")\n\n"
    "          NUMBER data format -> ':' +  digit[,digit,digit,..]\n"
    "          NUMBER data format -> ':' +  0x[,xdigit,xdigit,...]\n"
    "                            Ex.  :123456, :0x00f0f0f0  (from 0 to 16777215 0xffffff)\n\n";

namespace {

// In the forked child: the descriptors, the limits and the signals the
// options ask for, then the program. Never returns.
[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options, int outFd, int errFd) {
    // dup2 leaves the copies open across exec; the pipes themselves close.
    if (!options.stdoutFile.empty()) {
        const int file = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file < 0) _exit(126);
        dup2(file, 1);
    } else {
        dup2(outFd, 1);
    }
    dup2(errFd, 2);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    if (devNull > 2) close(devNull);
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
    if (options.fileSizeLimit >= 0) {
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
    for (int s : options.ignoredSignals) signal(s, SIG_IGN);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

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
        collect(0);
        if (!condition()) continue;
        kill(pid_, SIGSTOP);
        // Waits for the stop, or for the end when that came first.
        if (reap(WUNTRACED)) return false;
        if (condition()) return true;
        kill(pid_, SIGCONT);
    }
    return false;
}

void Child::signal(int sig) const {
    if (pid_ > 0 && !ended_) kill(pid_, sig);
}

void Child::resume() const { signal(SIGCONT); }

RunResult Child::wait() {
    RunResult result;
    if (pid_ <= 0) return result;
    while (fds_[0] >= 0 || fds_[1] >= 0) collect(-1);
    if (!reap(0)) return result;
    result.signal = WIFSIGNALED(wstatus_) ? WTERMSIG(wstatus_) : 0;
    result.status = WIFEXITED(wstatus_) ? WEXITSTATUS(wstatus_) : 128 + WTERMSIG(wstatus_);
    result.out = shown_[0];
    result.err = shown_[1];
    result.maxRssKiB = maxRssKiB_;
    return result;
}

Child startRastrel(const std::vector<std::string>& words, const RunOptions& options) {
    std::vector<std::string> args{"rastrel"};
    args.insert(args.end(), words.begin(), words.end());
    return Child(RASTREL_BINARY, args, options);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    return Child(program, args, options).wait();
}

RunResult runRastrel(const std::vector<std::string>& words, const RunOptions& options) {
    return startRastrel(words, options).wait();
}

bool threadBlocks(pid_t pid, int sig) {
    const std::string status = readText(concat("/proc/", std::to_string(pid), "/task/", std::to_string(pid), "/status"));
    const std::size_t at = status.find("\nSigBlk:");
    if (at == std::string::npos) return false;
    const unsigned long long mask = std::strtoull(status.c_str() + at + 8, nullptr, 16);
    return (mask >> (sig - 1) & 1) != 0;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rastrel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Make read-only subdirectories removable again first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::list() const { return listDirectory(path_); }

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool hasTemporary(const std::string& directory) {
    for (const std::string& name : listDirectory(directory)) {
        if (name.rfind(".rastrel-", 0) == 0) return true;
    }
    return false;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readFile(const std::string& path) {
    Bytes bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    std::uint8_t buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

std::string readText(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool makeBlackPicture(const std::string& path, std::int32_t width, std::int32_t height) {
    const long long rowBytes = (3LL * width + 3) / 4 * 4;
    const long long size = 54 + rowBytes * height;
    BmpFields fields;
    fields.bfSize = std::uint32_t(size);
    fields.biWidth = width;
    fields.biHeight = height;
    writeFile(path, headerBytes(fields));
    return truncate(path.c_str(), off_t(size)) == 0;
}

bool makeSparseFile(const std::string& path, long long size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ftruncate(fd, off_t(size)) == 0;
    return close(fd) == 0 && ok;
}
