// Runs that stream: pictures large enough to be made on several threads
// give the bytes of the result made whole (support/pictures.h) whatever
// CPUs the program may use; a destination written in place over a source;
// a source that shrinks during the run. Runs that have to be caught in the
// middle write into a FIFO: the program waits in its open (and later in its
// writes) until the test reads, which makes the moment of every step
// certain.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/band_driver.h"
#include "engine/thread_count.h"
#include "ops/ope.h"
#include "support/cpus.h"
#include "support/pictures.h"
#include "support/platform_capabilities.h"
#include "support/run_program.h"
#include "support/same_bytes.h"

namespace {

// 1100 x 1000: a result of 4.4 MB, above the size that is made on several threads.
constexpr std::int32_t kWidth = 1100;
constexpr std::int32_t kHeight = 1000;

std::string echoOf(const std::string& words) { return concat("\n", words, "\n\n"); }

// The pinnings a run is tried under: none, and the first one, two and
// three CPUs of the test's own mask (those it has), through taskset.
std::vector<Pinning> pinnings() { return pinningsUpTo(3); }

RunResult runPinned(const Pinning& pinning, const std::vector<std::string>& words, const TempDir& dir) {
    const PinnedCommand command = pinnedCommand(pinning, RASTREL_BINARY, words);
    return runProgram(command.program, command.args, {dir.path()});
}

Child startPinned(const Pinning& pinning, const std::vector<std::string>& words, const TempDir& dir) {
    const PinnedCommand command = pinnedCommand(pinning, RASTREL_BINARY, words);
    return Child(command.program, command.args, {dir.path()});
}

// The system call the main thread of a process sleeps in, with its
// arguments; nr -1 while it runs.
struct SleepingCall {
    long nr = -1;
    unsigned long long arg[6] = {};
};

SleepingCall sleepingCall(pid_t pid) {
    SleepingCall call;
    const std::string text = readText(concat("/proc/", std::to_string(pid), "/syscall"));
    long nr = -1;
    if (std::sscanf(text.c_str(), "%ld %llx %llx %llx %llx %llx %llx", &nr, &call.arg[0], &call.arg[1],
                    &call.arg[2], &call.arg[3], &call.arg[4], &call.arg[5]) == 7) {
        call.nr = nr;
    }
    return call;
}

// The string at address in the memory of process pid.
std::string stringIn(pid_t pid, unsigned long long address) {
    const int fd = open(concat("/proc/", std::to_string(pid), "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    std::string s;
    char c = 0;
    while (fd >= 0 && s.size() < 4096 && pread(fd, &c, 1, off_t(address + s.size())) == 1 && c != '\0') s += c;
    if (fd >= 0) close(fd);
    return s;
}

bool opens(pid_t pid, const SleepingCall& call, const std::string& name) {
    if (call.nr == SYS_openat) return stringIn(pid, call.arg[1]) == name;
#ifdef SYS_open
    if (call.nr == SYS_open) return stringIn(pid, call.arg[0]) == name;
#endif
    return false;
}

// Waits until the child sleeps in a call that `accept` takes. Gives false
// when it ends first (or after a minute, which only a broken program takes).
template <typename Accept>
bool waitForCall(Child& child, Accept accept) {
    for (int tries = 0; tries < 60000; ++tries) {
        if (child.ended()) return false;
        if (accept(sleepingCall(child.pid()))) return true;
        usleep(1000);
    }
    return false;
}

// Whether this kernel shows the system call a process sleeps in (under a
// user-mode emulator it shows the emulator's, by another numbering).
bool kernelShowsSleepingCalls() {
    return !kUserModeEmulator && fileExists(concat("/proc/", std::to_string(getpid()), "/syscall"));
}

Bytes readAll(int fd) {
    Bytes bytes;
    std::uint8_t buf[65536];
    ssize_t n = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    return bytes;
}

struct StreamJob {
    const char* what;
    std::vector<std::string> words;
    OpeCode code;
    std::int32_t number;
    PictureShape first;
    PictureShape second;  // bits 0: none
};

// A 24-bit bottom-up picture with an 8-bit top-down one; a top-down 32-bit
// picture; a 1-bit one whose file ends at its last pixel byte.
const StreamJob kStreamJobs[] = {
    {"add of a 24-bit and an 8-bit top-down picture",
     {"d.bmp", "=", "a.bmp", "add", "b.bmp"},
     kOpeAdd,
     -1,
     {24, kWidth, kHeight, false, 0, false, 101},
     {8, kWidth, kHeight, true, 200, false, 102}},
    {"not of a 32-bit top-down picture", {"d.bmp", "=", "not", "a.bmp"}, kOpeNot, -1,
     {32, kWidth, kHeight, true, 0, false, 103}, {0}},
    {"sub :3 of a 1-bit picture", {"d.bmp", "=", "a.bmp", "sub", ":3"}, kOpeSub, 3,
     {1, 2051, kHeight, false, 0, true, 104}, {0}},
};

TEST(E2eStreaming, ThreadedPicturesGiveTheSameBytesOnEveryCpuCount) {
    const std::vector<Pinning> tries = pinnings();
    if (tries.size() == 1) GTEST_SKIP() << "no taskset";
    for (const StreamJob& job : kStreamJobs) {
        TempDir dir;
        const Bytes first = randomPicture(job.first);
        const Bytes second = job.second.bits != 0 ? randomPicture(job.second) : Bytes();
        writeFile(dir.file("a.bmp"), first);
        if (job.second.bits != 0) writeFile(dir.file("b.bmp"), second);
        const Bytes expected = wholeResultFile(job.code, first, job.second.bits != 0 ? &second : nullptr, job.number);
        ASSERT_GE(expected.size(), kMinThreadedResult) << job.what;
        for (const Pinning& pinning : tries) {
            SCOPED_TRACE(concat(job.what, ", ", pinning.what));
            const RunResult r = runPinned(pinning, job.words, dir);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(sameBytes(readFile(dir.file("d.bmp")), expected));
            std::remove(dir.file("d.bmp").c_str());
        }
    }
}

// The threads of a run, seen while its calling thread waits to write the
// first band into a FIFO that nobody reads yet: every thread it starts has
// been started by then. One CPU, and a picture too small to gain, start none.
TEST(E2eStreaming, TheRunStartsAThreadPerAllowedCpuUpToTheWritersCap) {
    if (!kPlatform.affinityMask) GTEST_SKIP() << "this build counts every CPU on line: no affinity mask or quota";
    if (!kernelShowsSleepingCalls()) GTEST_SKIP() << "no /proc/PID/syscall";
    if (cpuQuotaIsSet()) GTEST_SKIP() << "a CPU quota lowers the counts of this process's control group";
    if (kThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer starts a thread of its own in the run";
    const std::vector<Pinning> tries = pinnings();
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("d.bmp").c_str(), 0644), 0);
    // A band is 256 KiB of result, more than the FIFO holds. The large
    // picture has more bands than the workers and their slots (two each)
    // hold at once, so that no worker has run out of bands when the count
    // is taken; the small one is just below the size that gains from threads.
    const std::int32_t rowsPerBand = planBands(kWidth, 1 << 20, kBandBytes / sizeof(Pixel)).rowsPerBand;
    const std::int32_t largeHeight = std::max(kHeight, rowsPerBand * std::int32_t(3 * kThreadCap + 1));
    const std::int32_t smallHeight = std::int32_t((kMinThreadedResult / 4 - 1) / 1000);
    const PictureShape large{24, kWidth, largeHeight, false, 0, false, 105};
    const PictureShape small{24, 1000, smallHeight, true, 0, false, 106};
    for (const PictureShape& shape : {large, small}) {
        const Bytes source = randomPicture(shape);
        writeFile(dir.file("a.bmp"), source);
        const Bytes expected = wholeResultFile(kOpeNot, source, nullptr, -1);
        ASSERT_FALSE(expected.empty());
        const std::uint64_t resultBytes = expected.size() - 54;
        for (const Pinning& pinning : tries) {
            SCOPED_TRACE(concat(std::to_string(shape.width), " x ", std::to_string(shape.height), ", ", pinning.what));
            // A FIFO is written in file order: at most kWriterThreadCap threads.
            const unsigned threads = std::min(
                expectedThreads(pinning.cpus.empty() ? allowedCpus().size() : pinning.cpus.size(), resultBytes),
                kWriterThreadCap);
            Child child = startPinned(pinning, {"d.bmp", "=", "not", "a.bmp"}, dir);
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(child.readOutputUntil(echoOf("'d.bmp' = ~ 'a.bmp'")));
            ASSERT_TRUE(waitForCall(child, [&](const SleepingCall& c) { return opens(child.pid(), c, "d.bmp"); }));
            const int fd = open(dir.file("d.bmp").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const bool writing = waitForCall(child, [](const SleepingCall& c) { return c.nr == SYS_write; });
            const std::size_t tasks = listDirectory(concat("/proc/", std::to_string(child.pid()), "/task")).size();
            const Bytes received = readAll(fd);
            close(fd);
            const RunResult r = child.wait();
            EXPECT_TRUE(writing);
            EXPECT_EQ(tasks, threads);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(sameBytes(received, expected));
        }
    }
}

// A destination with a second hard link is written in place; a source that
// is the same file is read whole before its first byte is overwritten.
TEST(E2eStreaming, InPlaceOverAHardLinkedSourceKeepsTheInodeAndBothLinksSeeTheResult) {
    struct Case {
        const char* what;
        std::vector<std::string> words;
        OpeCode code;
        std::int32_t number;
        bool linkedIsSecond;  // a.bmp is the second source; b.bmp the first
    };
    const Case cases[] = {
        {"the NUMBER form over its source", {"a.bmp", "=", "a.bmp", "add", ":1"}, kOpeAdd, 1, false},
        {"the image form, the linked file the second source", {"a.bmp", "=", "b.bmp", "sub", "a.bmp"}, kOpeSub, -1,
         true},
        {"the destination named by the other link", {"l.bmp", "=", "not", "a.bmp"}, kOpeNot, -1, false},
    };
    const Bytes linked = randomPicture({24, kWidth, kHeight, false, 0, false, 107});
    const Bytes other = randomPicture({8, kWidth, kHeight, true, 17, false, 108});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("a.bmp"), linked);
        writeFile(dir.file("b.bmp"), other);
        ASSERT_EQ(link(dir.file("a.bmp").c_str(), dir.file("l.bmp").c_str()), 0);
        struct stat before {};
        ASSERT_EQ(stat(dir.file("a.bmp").c_str(), &before), 0);
        const Bytes expected = c.linkedIsSecond ? wholeResultFile(c.code, other, &linked, c.number)
                                                : wholeResultFile(c.code, linked, nullptr, c.number);
        ASSERT_FALSE(expected.empty());

        const RunResult r = runRastrel(c.words, {dir.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(sameBytes(readFile(dir.file("a.bmp")), expected));
        EXPECT_TRUE(sameBytes(readFile(dir.file("l.bmp")), expected));
        struct stat after {};
        ASSERT_EQ(stat(dir.file("a.bmp").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "b.bmp", "l.bmp"}));
    }
}

// A source cut short while the run waits to open its FIFO destination: the
// fault of the lowest band is reported once, and the FIFO has received
// exactly the header and the bands before it.
TEST(E2eStreaming, ASourceThatShrinksDuringTheRunIsAReadError) {
    if (!kernelShowsSleepingCalls()) GTEST_SKIP() << "no /proc/PID/syscall";
    struct Case {
        const char* what;
        bool imageForm;
        const char* cut;       // the source cut short
        bool toHundredBytes;   // else to its first 500 rows
        bool secondTopDown;
        const char* err;
        std::int32_t rowsKept; // the whole bands before the fault, in rows
    };
    const BandPlan plan = planBands(kWidth, kHeight, kBandBytes / sizeof(Pixel));
    const std::int32_t bandsBeforeRow500 = 500 / plan.rowsPerBand;
    const Case cases[] = {
        {"the only source cut to 100 bytes", false, "a.bmp", true, false, "'a.bmp' read error.\n", 0},
        {"the second source cut to 100 bytes", true, "b.bmp", true, false, "'b.bmp' read error.\n", 0},
        {"the first source cut in the middle", true, "a.bmp", false, false, "'a.bmp' read error.\n",
         bandsBeforeRow500 * plan.rowsPerBand},
        {"a top-down second source cut in the middle", true, "b.bmp", false, true, "'b.bmp' read error.\n", 0},
    };
    ASSERT_EQ(plan.piecesPerRow, 1);
    ASSERT_GT(bandsBeforeRow500, 1);
    const Bytes first = randomPicture({24, kWidth, kHeight, false, 0, false, 109});
    const Bytes seconds[2] = {randomPicture({32, kWidth, kHeight, false, 0, false, 110}),
                              randomPicture({32, kWidth, kHeight, true, 0, false, 111})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes& second = seconds[c.secondTopDown ? 1 : 0];
        writeFile(dir.file("a.bmp"), first);
        writeFile(dir.file("b.bmp"), second);
        ASSERT_EQ(mkfifo(dir.file("d.bmp").c_str(), 0644), 0);
        // Only the bytes before the fault are compared: the result of the bands before it.
        const Bytes expected = c.imageForm ? wholeResultFile(kOpeExor, first, &second, -1)
                                           : wholeResultFile(kOpeNot, first, nullptr, -1);
        ASSERT_FALSE(expected.empty());
        const std::vector<std::string> words =
            c.imageForm ? std::vector<std::string>{"d.bmp", "=", "a.bmp", "exor", "b.bmp"}
                        : std::vector<std::string>{"d.bmp", "=", "not", "a.bmp"};
        const std::string echo = c.imageForm ? echoOf("'d.bmp' = 'a.bmp' ^ 'b.bmp'") : echoOf("'d.bmp' = ~ 'a.bmp'");

        Child child = startRastrel(words, {dir.path()});
        ASSERT_TRUE(child.started());
        // Every source has been checked once the program waits to open d.bmp.
        ASSERT_TRUE(child.readOutputUntil(echo));
        ASSERT_TRUE(waitForCall(child, [&](const SleepingCall& call) { return opens(child.pid(), call, "d.bmp"); }));
        const std::uint64_t stride = std::string(c.cut) == "a.bmp" ? 3 * kWidth : 4 * kWidth;
        ASSERT_EQ(truncate(dir.file(c.cut).c_str(), c.toHundredBytes ? 100 : off_t(54 + 500 * stride)), 0);
        const int fd = open(dir.file("d.bmp").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const Bytes received = readAll(fd);
        close(fd);
        const RunResult r = child.wait();

        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, echo);
        EXPECT_EQ(r.err, c.err);
        const std::size_t kept = 54 + 4 * std::size_t(kWidth) * std::size_t(c.rowsKept);
        EXPECT_TRUE(sameBytes(received, Bytes(expected.begin(), expected.begin() + std::ptrdiff_t(kept))));
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "b.bmp", "d.bmp"}));
    }
}

}  // namespace
