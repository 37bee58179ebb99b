// Runs the built rastrel (or any program) as a child process and captures
// everything a user would see: exit status, standard output, standard error.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/bmp_bytes.h"

struct RunResult {
    int status = -1;       // exit status, or 128 + signal when killed
    int signal = 0;        // the signal that ended the child, 0 when it exited
    std::string out;       // standard output
    std::string err;       // standard error (empty when merged into out)
    long maxRssKiB = -1;   // the child's peak resident memory
};

struct RunOptions {
    std::string workDir;              // empty: the current directory
    long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes, -1 for none
    bool ignoreSigxfsz = true;        // with a file-size limit: start the child with SIGXFSZ ignored
    long addressSpaceLimit = -1;      // RLIMIT_AS in bytes, -1 for none (useless under ASan)
    bool mergeOutput = false;         // standard error into the same pipe as standard output
    std::string stdoutFile = {};      // standard output into this file (made or emptied), not a pipe
    std::vector<int> ignoredSignals = {};  // start the child with these ignored (as nohup does SIGHUP)
};

// True when this build runs under AddressSanitizer (which reserves far more
// address space than any RLIMIT_AS a test would set).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// True when this build runs under a user-mode emulator (qemu-user for a
// cross build): the emulator takes an RLIMIT_AS the program sets but applies
// none, and /proc/PID/syscall shows the emulator's own calls, numbered as
// this machine numbers them.
#if defined(RASTREL_TEST_USER_EMULATOR) && RASTREL_TEST_USER_EMULATOR
constexpr bool kUserModeEmulator = true;
#else
constexpr bool kUserModeEmulator = false;
#endif

// Runs program with args (args[0] is the program's name as the child sees it).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs the rastrel binary of this build with the words after its name.
RunResult runRastrel(const std::vector<std::string>& words, const RunOptions& options = {});

// A program started in the background, for tests that act while it runs:
// runProgram is one of these waited for at once. Its standard output and
// error are pipes, read while the test waits on it in any call below (so
// that they never fill up); standard input is /dev/null. A child still
// there when the object goes (a failed assertion) is killed and reaped,
// also when it is stopped.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Reads the child's standard output until what it has shown holds
    // text. Gives false when the output ends first.
    bool readOutputUntil(const std::string& text);
    // True once the child has ended; its status is kept for wait.
    bool ended();
    // Checks `condition` over and over while the child runs; once it holds,
    // stops the child (SIGSTOP) and checks again. Gives true with the child
    // stopped and the condition holding, false when the child ended first.
    // A condition that no longer holds once the child is stopped lets it go
    // on and the watch continue.
    bool stopWhen(const std::function<bool()>& condition);
    void signal(int sig) const;  // nothing once the child has ended
    void resume() const;         // SIGCONT
    // Reads the rest of both streams, waits for the end and gives what the
    // child showed.
    RunResult wait();

private:
    bool reap(int options);    // true once the child has ended
    void collect(int timeoutMs);  // reads what the streams hold, waiting up to timeoutMs (-1: for some)
    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};    // the reading ends of standard output and error, -1 once ended
    std::string shown_[2];     // what was read of each
    int wstatus_ = 0;
    long maxRssKiB_ = -1;
    bool ended_ = false;
};

// Starts the rastrel binary of this build with the words after its name.
Child startRastrel(const std::vector<std::string>& words, const RunOptions& options = {});

// True when the first thread of process pid has sig blocked.
bool threadBlocks(pid_t pid, int sig);

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The names in the directory, sorted, without "." and "..".
    std::vector<std::string> list() const;

private:
    std::string path_;
};

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> listDirectory(const std::string& path);
// True when the directory holds one of the program's temporary files (.rastrel-XXXXXX).
bool hasTemporary(const std::string& directory);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
std::string readText(const std::string& path);  // the whole file as it is; empty when missing or unreadable
bool fileExists(const std::string& path);
// A file of `size` bytes that takes no disk space (made with ftruncate).
bool makeSparseFile(const std::string& path, long long size);
// A black 24-bit BMP file of width x height whose pixels take no disk space.
bool makeBlackPicture(const std::string& path, std::int32_t width, std::int32_t height);

// The parts joined into one string. (Appending sidesteps a false -Wrestrict
// warning of g++ 12 on chains of operator+ that begin with a literal.)
template <typename... Parts>
std::string concat(const Parts&... parts) {
    std::string s;
    ((s += parts), ...);
    return s;
}

// The usage text exactly as the program prints it.
extern const char* const kUsageText;
