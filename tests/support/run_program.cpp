#include "support/run_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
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

void drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, std::size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// What a child ended with: its exit status, or 128 + the signal.
void setStatus(RunResult& result, int wstatus) {
    result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// In the forked child: the descriptors, the limits and the signals the
// options ask for, then the program. Never returns.
[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options, int outFd, int errFd) {
    if (!options.stdoutFile.empty()) {
        const int file = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0) _exit(126);
        dup2(file, 1);
        close(file);
    } else {
        dup2(outFd, 1);
    }
    dup2(errFd, 2);
    if (outFd > 2) close(outFd);
    if (errFd > 2 && errFd != outFd) close(errFd);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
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

std::string readAllOf(int fd) {
    std::string text;
    char buf[65536];
    ssize_t n = 0;
    while ((n = pread(fd, buf, sizeof buf, off_t(text.size()))) > 0) text.append(buf, std::size_t(n));
    return text;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    int outPipe[2];
    int errPipe[2];
    RunResult result;
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        if (options.mergeOutput) close(errPipe[1]);
        execChild(program, args, options, outPipe[1], options.mergeOutput ? outPipe[1] : errPipe[1]);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    drain(outPipe[0], errPipe[0], result.out, result.err);
    int wstatus = 0;
    rusage usage {};
    wait4(pid, &wstatus, 0, &usage);
    result.maxRssKiB = usage.ru_maxrss;
    setStatus(result, wstatus);
    return result;
}

RunResult runRastrel(const std::vector<std::string>& words, const RunOptions& options) {
    std::vector<std::string> args{"rastrel"};
    args.insert(args.end(), words.begin(), words.end());
    return runProgram(RASTREL_BINARY, args, options);
}

Child::Child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    outFd_ = memfd_create("child-stdout", MFD_CLOEXEC);
    errFd_ = memfd_create("child-stderr", MFD_CLOEXEC);
    if (outFd_ < 0 || errFd_ < 0) return;
    pid_ = fork();
    if (pid_ == 0) execChild(program, args, options, outFd_, options.mergeOutput ? outFd_ : errFd_);
}

Child::~Child() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);  // ends a stopped child too
        reap(0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

bool Child::reap(int options) {
    if (ended_) return true;
    int wstatus = 0;
    pid_t got = 0;
    while ((got = waitpid(pid_, &wstatus, options)) < 0 && errno == EINTR) {
    }
    if (got != pid_ || (!WIFEXITED(wstatus) && !WIFSIGNALED(wstatus))) return false;
    wstatus_ = wstatus;
    ended_ = true;
    return true;
}

bool Child::stopWhen(const std::function<bool()>& condition) {
    if (pid_ <= 0) return false;
    while (!reap(WNOHANG)) {
        if (!condition()) continue;
        kill(pid_, SIGSTOP);
        int wstatus = 0;
        pid_t got = 0;
        while ((got = waitpid(pid_, &wstatus, WUNTRACED)) < 0 && errno == EINTR) {
        }
        if (got == pid_ && (WIFEXITED(wstatus) || WIFSIGNALED(wstatus))) {
            // It ended before the stop came.
            wstatus_ = wstatus;
            ended_ = true;
            return false;
        }
        if (condition()) return true;
        kill(pid_, SIGCONT);
    }
    return false;
}

void Child::signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
}

void Child::resume() const { signal(SIGCONT); }

RunResult Child::wait() {
    RunResult result;
    if (pid_ <= 0 || !reap(0)) return result;
    setStatus(result, wstatus_);
    result.out = readAllOf(outFd_);
    result.err = readAllOf(errFd_);
    return result;
}

Child startRastrel(const std::vector<std::string>& words, const RunOptions& options) {
    std::vector<std::string> args{"rastrel"};
    args.insert(args.end(), words.begin(), words.end());
    return Child(RASTREL_BINARY, args, options);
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
