// The system's own error code travels in the status: a call that fails
// gives the code the system gave it (errno, GetLastError()), the layers
// above keep it when they name or reword the status, and --explain says
// the system's words of it where it has always said them. A fault that is
// none of the system's (a file that ends first, the walk's own rule) has
// no code.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bmp_source.h"
#include "cli/run_calc.h"
#include "engine/result_file.h"
#include "ops/ope.h"
#include "platform/file_io.h"
#include "platform/system_error.h"
#include "support/bmp_bytes.h"
#include "support/run_program.h"

namespace {

// The code each system gives for one fault.
struct Code {
    std::int32_t posix;
    std::int32_t windows;
    std::int32_t here() const { return kPosixSystem ? posix : windows; }
};

#if defined(_WIN32)
constexpr std::int32_t kFileNotFound = ERROR_FILE_NOT_FOUND;
constexpr std::int32_t kPathNotFound = ERROR_PATH_NOT_FOUND;
constexpr std::int32_t kAccessDenied = ERROR_ACCESS_DENIED;
constexpr std::int32_t kInvalidFunction = ERROR_INVALID_FUNCTION;
#else
constexpr std::int32_t kFileNotFound = 0;
constexpr std::int32_t kPathNotFound = 0;
constexpr std::int32_t kAccessDenied = 0;
constexpr std::int32_t kInvalidFunction = 0;
#endif

#if !defined(_WIN32)
// Root opens and writes a file whatever its mode.
bool runsAsRoot() { return geteuid() == 0; }
#endif

// A small picture a run reads.
Bytes picture() { return trueColorFile(24, 2, 2, std::vector<std::uint32_t>(4, 0x00102030)); }

}  // namespace

TEST(SystemErrors, ASourceThatCannotBeOpenedHoldsTheSystemsCode) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), picture());
    writeFile(dir.file("afile"), Bytes(3, 'x'));
    struct Case {
        const char* what;
        std::string name;
        Code code;
    };
    std::vector<Case> cases = {
        {"no such file", dir.file("missing.bmp"), {ENOENT, kFileNotFound}},
        {"no such directory on the way", dir.file("nodir/a.bmp"), {ENOENT, kPathNotFound}},
    };
    if (kPosixSystem) cases.push_back({"a file taken for a directory", dir.file("afile/a.bmp"), {ENOTDIR, 0}});
#if !defined(_WIN32)
    const std::string locked = dir.file("locked.bmp");
    writeFile(locked, picture());
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    if (!runsAsRoot()) cases.push_back({"a file this user may not read", locked, {EACCES, 0}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceFile source;
        const Status opened = openBmpSource(c.name.c_str(), source);
        EXPECT_EQ(opened.kind, StatusKind::kOpenError);
        EXPECT_STREQ(opened.name, c.name.c_str());
        EXPECT_EQ(opened.systemError, c.code.here());
        EXPECT_FALSE(systemErrorIsDirectory(opened.systemError));
    }
    // The same file, there and readable: no fault, no code.
    SourceFile readable;
    const Status opened = openBmpSource(dir.file("a.bmp").c_str(), readable);
    EXPECT_TRUE(opened.ok());
    EXPECT_EQ(opened.systemError, 0);
}

// The calls below the source: a read that fails keeps its code, a read
// that meets the end of the file has none, and a write on a handle opened
// for reading keeps the system's refusal.
TEST(SystemErrors, ReadsAndWritesKeepTheSystemsCodeAndTheEndOfAFileHasNone) {
    TempDir dir;
    ASSERT_TRUE(makeDirectory(dir.file("adir")));
    writeFile(dir.file("a.bmp"), picture());

    // A directory opens, and reading it is what fails: the code says so.
    SourceFile folder;
    const Status read = openBmpSource(dir.file("adir").c_str(), folder);
    EXPECT_EQ(read.kind, StatusKind::kReadError);
    EXPECT_EQ(read.systemError, (Code{EISDIR, kInvalidFunction}.here()));
    EXPECT_TRUE(systemErrorIsDirectory(read.systemError));

    UniqueFile file;
    FileInfo info;
    ASSERT_TRUE(openForReading(dir.file("a.bmp").c_str(), file, info).ok());
    unsigned char bytes[16] = {};
    const Status pastTheEnd = readAt(file.get(), std::uint64_t(info.size) - 4, bytes, sizeof bytes);
    EXPECT_EQ(pastTheEnd.kind, StatusKind::kReadError);
    EXPECT_EQ(pastTheEnd.systemError, 0);
    const Status written = writeAll(file.get(), bytes, sizeof bytes);
    EXPECT_EQ(written.kind, StatusKind::kWriteError);
    EXPECT_EQ(written.systemError, (Code{EBADF, kAccessDenied}.here()));
}

TEST(SystemErrors, TheSystemsWordsAreItsOwnOnPosixAndNoneOnWindows) {
    if (kPosixSystem) {
        for (const int code : {ENOENT, EACCES, ENOTDIR, EIO}) {
            ASSERT_NE(systemErrorWords(code), nullptr);
            EXPECT_STREQ(systemErrorWords(code), std::strerror(code));
        }
        EXPECT_STREQ(systemErrorWords(ENOENT), "No such file or directory");
    } else {
        EXPECT_EQ(systemErrorWords(kFileNotFound), nullptr);
        EXPECT_EQ(systemErrorWords(kAccessDenied), nullptr);
    }
    // No code, no words, on every system.
    EXPECT_EQ(systemErrorWords(0), nullptr);
    EXPECT_FALSE(systemErrorIsDirectory(0));
}

// Each refusal of the destination's first step is named by the
// destination and holds the code of the call that refused it.
TEST(SystemErrors, TheDestinationsRefusalsKeepTheSystemsCode) {
    TempDir dir;
    writeFile(dir.file("afile"), Bytes(3, 'x'));
    ASSERT_TRUE(makeDirectory(dir.file("adir")));
    struct Case {
        const char* what;
        std::string dist;
        ResultRefusal refusal;
        Code code;
    };
    std::vector<Case> cases = {
        {"a directory that is not there", dir.file("nodir/o.bmp"), ResultRefusal::kUnreachable,
         {ENOENT, kFileNotFound}},
        // No call failed: what is there is a directory.
        {"a directory", dir.file("adir"), ResultRefusal::kDirectory, {0, 0}},
    };
    if (kPosixSystem) {
        cases.push_back(
            {"a file taken for a directory", dir.file("afile/o.bmp"), ResultRefusal::kUnreachable, {ENOTDIR, 0}});
    }
#if !defined(_WIN32)
    const std::string readOnly = dir.file("ro.bmp");
    writeFile(readOnly, picture());
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    if (!runsAsRoot()) cases.push_back({"a read-only file", readOnly, ResultRefusal::kReadOnly, {EACCES, 0}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultFile result;
        const Status prepared = result.prepare(c.dist.c_str(), 62);
        EXPECT_EQ(prepared.kind, StatusKind::kCannotCreate);
        EXPECT_STREQ(prepared.name, c.dist.c_str());
        EXPECT_EQ(result.refusal(), c.refusal);
        EXPECT_EQ(prepared.systemError, c.code.here());
    }
    EXPECT_FALSE(hasTemporary(dir.path()));
}

// Before anything is written the run looks at the destination's name, to
// know whether the echo may go to standard output: a look that fails for
// another reason than that nothing is there ends the run, with the
// system's code.
TEST(SystemErrors, TheEchosLookAtTheDestinationKeepsTheSystemsCode) {
#if defined(_WIN32)
    GTEST_SKIP() << "a link to itself needs a right a Windows test may not have";
#else
    TempDir dir;
    writeFile(dir.file("a.bmp"), picture());
    // A link to itself: its name cannot be looked through (ELOOP).
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    CalcRequest request;
    const std::string dist = dir.file("loop/o.bmp");
    std::strcpy(request.dist, dist.c_str());
    std::strcpy(request.src1, dir.file("a.bmp").c_str());
    request.ope = findOpe(kOpeNot);
    const Status status = calculate(request);
    EXPECT_EQ(status.kind, StatusKind::kCannotCreate);
    EXPECT_STREQ(status.name, dist.c_str());
    EXPECT_EQ(status.systemError, ELOOP);
#endif
}

// --explain prints the system's words of the code the status holds, as it
// always has: on POSIX strerror's, on Windows none.
TEST(SystemErrors, ExplainSaysTheReasonTheStatusHolds) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), picture());
    struct Case {
        std::vector<std::string> words;
        std::string posixLine;
        std::string windowsLine;
    };
    std::vector<Case> cases = {
        {{"--explain", "nodir/o.bmp", "=", "not", "a.bmp"},
         "'nodir/o.bmp' cannot be created: its directory cannot be reached: No such file or directory.\n",
         "'nodir/o.bmp' cannot be created: its directory cannot be reached.\n"},
        {{"--explain", "missing.bmp"},
         "'missing.bmp' cannot be read: it cannot be opened: No such file or directory.\n",
         "'missing.bmp' cannot be read: it cannot be opened.\n"},
    };
#if !defined(_WIN32)
    writeFile(dir.file("locked.bmp"), picture());
    ASSERT_EQ(chmod(dir.file("locked.bmp").c_str(), 0), 0);
    if (!runsAsRoot()) {
        const std::string line = "'locked.bmp' cannot be read: it cannot be opened: Permission denied.\n";
        cases.push_back({{"--explain", "locked.bmp"}, line, ""});
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[1]);
        const RunResult r = runRastrel(c.words, {dir.path()});
        EXPECT_EQ(r.status, 1);
        const std::string& line = kPosixSystem ? c.posixLine : c.windowsLine;
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
}

// A sync that the disk fails (support/fail_sync.cpp, preloaded into a
// child that runs this test again) gives a status with the system's EIO.
// The child writes a replacement through a ResultFile; the parent sees
// that it ran and passed.
TEST(SystemErrors, ASyncsEioReachesTheStatus) {
    if (std::string(RASTREL_FAIL_SYNC).empty()) GTEST_SKIP() << "no preloaded library in this build";
    if (const char* childDir = std::getenv("RASTREL_SYNC_STATUS_CHILD")) {
        const std::string dist = std::string(childDir) + "/d.bmp";
        ResultFile result;
        ASSERT_TRUE(result.prepare(dist.c_str(), 62).ok());
        ASSERT_EQ(result.way(), ResultWay::kTemporary);
        ASSERT_TRUE(result.open().ok());
        ASSERT_TRUE(result.write(Bytes(62, 7).data(), 62).ok());
        const Status finished = result.finish();
        EXPECT_EQ(finished.kind, StatusKind::kWriteError);
        EXPECT_STREQ(finished.name, dist.c_str());
        EXPECT_EQ(finished.systemError, EIO);
        return;
    }
    TempDir dir;
    writeFile(dir.file("d.bmp"), Bytes(300, 0x55));
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(error);
    const std::vector<std::string> args = {"env",
                                           "LD_PRELOAD=" RASTREL_FAIL_SYNC,
                                           "RASTREL_FAIL_SYNC_OF=file",
                                           "RASTREL_FAIL_SYNC=EIO",
                                           "RASTREL_SYNC_STATUS_CHILD=" + dir.path(),
                                           "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0",
                                           self,
                                           "--gtest_filter=SystemErrors.ASyncsEioReachesTheStatus"};
    const RunResult child = runProgram("/usr/bin/env", args);
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    // The old file stays, and no temporary file is left.
    EXPECT_EQ(readFile(dir.file("d.bmp")), Bytes(300, 0x55));
    EXPECT_FALSE(hasTemporary(dir.path()));
}
