// Runs the built rastrel (or any program) as a child process and captures
// everything a user would see: exit status, standard output, standard error.
#pragma once

#include <string>
#include <vector>

#include "support/bmp_bytes.h"

struct RunResult {
    int status = -1;       // exit status, or 128 + signal when killed
    std::string out;       // standard output
    std::string err;       // standard error
};

struct RunOptions {
    std::string workDir;              // empty: the current directory
    long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes, -1 for none; SIGXFSZ is ignored
};

// Runs program with args (args[0] is the program's name as the child sees it).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs the rastrel binary of this build with the words after its name.
RunResult runRastrel(const std::vector<std::string>& words, const RunOptions& options = {});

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

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);  // empty when missing
bool fileExists(const std::string& path);

// The usage text exactly as the program prints it.
extern const char* const kUsageText;
