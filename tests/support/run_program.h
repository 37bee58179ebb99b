// Runs the built rastrel (or any program) as a child process and captures
// everything a user would see: exit status, standard output, standard error.
// The portable part is run_program.cpp; starting a process, TempDir and a
// few file helpers are each system's own (run_program_posix.cpp,
// run_program_win.cpp).
#pragma once

#if defined(_WIN32)
using ProcessId = unsigned long;  // a Windows process id
#else
#include <sys/types.h>
using ProcessId = pid_t;
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/bmp_bytes.h"

struct RunResult {
    int status = -1;       // exit status, or 128 + signal when killed (Windows: the exit code, as an int)
    int signal = 0;        // the signal that ended the child, 0 when it exited
    std::string out;       // standard output, as text: each line ends in "\n"
    std::string err;       // standard error (empty when merged into out), as text
    std::string rawOut;    // the bytes as the child wrote them (on Windows its lines end in "\r\n")
    std::string rawErr;
    long maxRssKiB = -1;   // the child's peak resident memory
};

// What the system of this build is, for the tests that need one: POSIX
// (signals, rlimits, links, modes, FIFOs, /dev and /proc) or Windows.
#if defined(_WIN32)
constexpr bool kPosixSystem = false;
// How a text line ends on the program's standard output and error.
constexpr const char* kLineEnd = "\r\n";
#else
constexpr bool kPosixSystem = true;
constexpr const char* kLineEnd = "\n";
#endif
// The reason a test gives when it skips on a system without POSIX.
constexpr const char* kNeedsPosix = "needs POSIX (a /dev name, a shell, a signal or an rlimit)";

// The limits and signals are POSIX's: on Windows a child asked for one of
// them is not started (the run gives status -1).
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

// True when this build runs under ThreadSanitizer, which also reserves far
// more address space than any RLIMIT_AS a test would set, holds memory of
// its own and starts a thread of its own in every program.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// Either: the memory and address space of a run are the sanitizer's too.
constexpr bool kSanitizerMemory = kAddressSanitizer || kThreadSanitizer;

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
    ProcessId pid() const { return pid_; }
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
    // POSIX only, as are signal and resume.
    bool stopWhen(const std::function<bool()>& condition);
    void signal(int sig) const;  // nothing once the child has ended
    void resume() const;         // SIGCONT
    // Reads the rest of both streams, waits for the end and gives what the
    // child showed.
    RunResult wait();

private:
    bool reap(int options);    // true once the child has ended
    void collect(int timeoutMs);  // reads what the streams hold, waiting up to timeoutMs (-1: for some)
    ProcessId pid_ = 0;
#if defined(_WIN32)
    void* process_ = nullptr;  // the process's handle
    void* pipes_[2] = {nullptr, nullptr};  // the reading ends of standard output and error, null once ended
#else
    int fds_[2] = {-1, -1};    // the reading ends of standard output and error, -1 once ended
#endif
    std::string shown_[2];     // what was read of each
    int wstatus_ = 0;
    long maxRssKiB_ = -1;
    bool ended_ = false;
};

// Starts the rastrel binary of this build with the words after its name.
Child startRastrel(const std::vector<std::string>& words, const RunOptions& options = {});

// True when process pid holds a temporary file of the program's in the
// directory: one with its hidden name there, or one made without a name
// in it (Linux: /proc/PID/fd shows it as "DIR/#INODE (deleted)").
bool holdsTemporary(ProcessId pid, const std::string& directory);

// True when the first thread of process pid has sig blocked (Linux).
bool threadBlocks(ProcessId pid, int sig);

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

// A UTF-8 name as the standard library's paths take it (on Windows a
// std::string path would be read in the ANSI code page), and back.
std::filesystem::path fsPath(const std::string& utf8);
std::string utf8Of(const std::filesystem::path& path);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
std::string readText(const std::string& path);  // the whole file as it is; empty when missing or unreadable
bool fileExists(const std::string& path);
// A file of `size` bytes that takes no disk space where the file system
// can (made with ftruncate, or SetEndOfFile).
bool makeSparseFile(const std::string& path, long long size);
// Cuts or extends an existing file to `size` bytes, also while it is open
// (as a source) elsewhere.
bool resizeFile(const std::string& path, long long size);
// Makes a directory (as mkdir with mode 0755 on POSIX).
bool makeDirectory(const std::string& path);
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
