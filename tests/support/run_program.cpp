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

}  // namespace

Spawned::~Spawned() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
}

Spawned::Spawned(Spawned&& other) noexcept
    : pid(other.pid), outFd(other.outFd), errFd(other.errFd), out(std::move(other.out)) {
    other.pid = -1;
    other.outFd = -1;
    other.errFd = -1;
}

Spawned spawnProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    int outPipe[2];
    int errPipe[2];
    Spawned child;
    if (pipe2(outPipe, O_CLOEXEC) != 0) return child;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return child;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 leaves the copies open across exec; the pipes themselves close.
        dup2(outPipe[1], 1);
        dup2(options.mergeOutput ? outPipe[1] : errPipe[1], 2);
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
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return child;
    }
    child.pid = pid;
    child.outFd = outPipe[0];
    child.errFd = errPipe[0];
    return child;
}

Spawned spawnRastrel(const std::vector<std::string>& words, const RunOptions& options) {
    std::vector<std::string> args{"rastrel"};
    args.insert(args.end(), words.begin(), words.end());
    return spawnProgram(RASTREL_BINARY, args, options);
}

bool readOutputUntil(Spawned& child, const std::string& text) {
    char buf[4096];
    while (child.out.find(text) == std::string::npos) {
        const ssize_t n = read(child.outFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        child.out.append(buf, std::size_t(n));
    }
    return true;
}

bool hasExited(const Spawned& child) {
    siginfo_t info{};
    return waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child.pid;
}

RunResult finishProgram(Spawned& child) {
    RunResult result;
    if (child.pid < 0) return result;
    drain(child.outFd, child.errFd, child.out, result.err);
    child.outFd = -1;
    child.errFd = -1;
    result.out = child.out;
    int wstatus = 0;
    rusage usage {};
    wait4(child.pid, &wstatus, 0, &usage);
    child.pid = -1;
    result.maxRssKiB = usage.ru_maxrss;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    Spawned child = spawnProgram(program, args, options);
    return finishProgram(child);
}

RunResult runRastrel(const std::vector<std::string>& words, const RunOptions& options) {
    Spawned child = spawnRastrel(words, options);
    return finishProgram(child);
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

bool makeSparseFile(const std::string& path, long long size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ftruncate(fd, off_t(size)) == 0;
    return close(fd) == 0 && ok;
}
