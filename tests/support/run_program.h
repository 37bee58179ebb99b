// Runs the built rastrel (or any program) as a child process and captures
// everything a user would see: exit status, standard output, standard error.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/bmp_bytes.h"

struct RunResult {
    int status = -1;       // exit status, or 128 + signal when killed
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

// Runs program with args (args[0] is the program's name as the child sees it).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs the rastrel binary of this build with the words after its name.
RunResult runRastrel(const std::vector<std::string>& words, const RunOptions& options = {});

// A program started in the background, for tests that act while it runs.
// Its standard output and error are pipes; dropping it before
// finishProgram kills and reaps the child.
struct Spawned {
    Spawned() = default;
    ~Spawned();
    Spawned(Spawned&& other) noexcept;
    Spawned& operator=(Spawned&&) = delete;
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    pid_t pid = -1;    // none when the start failed
    int outFd = -1;    // the reading ends of its standard output and error
    int errFd = -1;
    std::string out;   // what was read of its standard output so far
};

Spawned spawnProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});
Spawned spawnRastrel(const std::vector<std::string>& words, const RunOptions& options = {});

// Reads the child's standard output into child.out until it holds text.
// Gives false when the output ends first.
bool readOutputUntil(Spawned& child, const std::string& text);

// True once the child has ended (it is not reaped).
bool hasExited(const Spawned& child);

// Reads the rest of both streams and waits for the child to end.
RunResult finishProgram(Spawned& child);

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

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
std::string readText(const std::string& path);  // the whole file as it is; empty when missing  // empty when missing or unreadable
bool fileExists(const std::string& path);
// A file of `size` bytes that takes no disk space (made with ftruncate).
bool makeSparseFile(const std::string& path, long long size);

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
