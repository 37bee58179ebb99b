// A result filled through mappings of its file, end to end: the same bytes
// as the writer gives on every destination and CPU count; no room (a full
// tmpfs or ext4, a file-size limit), a file cut by another program and
// every call of the fill failed in turn are a write error (or the writer,
// where the file cannot be mapped), with the old file kept, nothing left
// beside it and no death by a signal; and a large result in bounded
// memory. The calls are failed by a preloaded library
// (support/map_faults.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/band_driver.h"
#include "engine/thread_count.h"
#include "ops/ope.h"
#include "support/cpus.h"
#include "support/mounted_file_system.h"
#include "support/pictures.h"
#include "support/platform_capabilities.h"
#include "support/run_program.h"
#include "support/same_bytes.h"
#include "support/tmpfs.h"

namespace {

// 4096 x 2048: a result of 32 MiB and 54 bytes, the least that is filled, in 17 windows.
constexpr std::int32_t kWidth = 4096;
constexpr std::int32_t kHeight = 2048;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// rastrel WORDS on the CPUs of a pinning: all of the test's when not pinned.
RunResult runOn(const Pinning& pinning, const std::vector<std::string>& words, const RunOptions& options) {
    if (pinning.cpus.empty()) return runRastrel(words, options);
    const PinnedCommand command = pinnedCommand(pinning, RASTREL_BINARY, words);
    return runProgram(command.program, command.args, options);
}

// How the result gets to its destination.
enum class Destination { kNew, kReplaced, kHardLinked, kStdout };
const char* nameOf(Destination d) {
    switch (d) {
        case Destination::kNew: return "a new file";
        case Destination::kReplaced: return "a replaced file";
        case Destination::kHardLinked: return "a file with two links, written in place";
        default: return "standard output, a pipe";
    }
}

struct Job {
    OpeCode code;
    const char* ope;
    const char* number;  // the NUMBER form's word, or nullptr for the image form (or not)
};

// Every depth in both row orders, each with an operator of its own: the
// image form with a source of another depth and order, a NUMBER, not.
TEST(E2eFill, EveryDepthOrderOperatorAndDestinationGivesTheSameBytesOnEveryCpuCount) {
    const Job jobs[] = {{kOpeAdd, "add", nullptr}, {kOpeNot, "not", nullptr}, {kOpeSub, "sub", ":77"},
                        {kOpeCmp, "cmp", nullptr}, {kOpeMul, "mul", ":3"},   {kOpeExor, "exor", nullptr},
                        {kOpeSet, "set", ":0x00a0b0c0"}, {kOpeDiv, "div", nullptr}};
    const std::uint16_t depths[] = {32, 24, 8, 1};
    // The CPUs a run is tried on: all of the test's, and its first one, two
    // and three (through taskset, where it is installed).
    const std::vector<Pinning> pinnings = pinningsUpTo(3);
    unsigned turn = 0;
    for (const std::uint16_t bits : depths) {
        for (const bool topDown : {false, true}) {
            const Job& job = jobs[turn++ % (sizeof jobs / sizeof jobs[0])];
            TempDir dir;
            const Bytes first = randomPicture({bits, kWidth, kHeight, topDown, 40, bits == 1, 300u + turn});
            const std::uint16_t otherBits = bits == 32 ? 8 : bits == 24 ? 32 : bits == 8 ? 1 : 24;
            const Bytes second = randomPicture({otherBits, kWidth, kHeight, !topDown, 256, false, 400u + turn});
            writeFile(dir.file("a.bmp"), first);
            writeFile(dir.file("b.bmp"), second);
            const bool image = job.number == nullptr && job.code != kOpeNot;
            const std::int32_t number =
                job.number == nullptr ? -1 : std::int32_t(std::strtoul(job.number + 1, nullptr, 0));
            const Bytes expected = wholeResultFile(job.code, first, image ? &second : nullptr, number);
            ASSERT_GE(expected.size(), kMinFilledResult);
            for (const Destination d :
                 {Destination::kNew, Destination::kReplaced, Destination::kHardLinked, Destination::kStdout}) {
                // /dev/stdout leads to the test's pipe through /proc, which only the kernel follows.
                if (d == Destination::kStdout && !kPlatform.kernelLinks) continue;
                for (const Pinning& pinning : pinnings) {
                    SCOPED_TRACE(concat(std::to_string(bits), " bits, ", topDown ? "top-down, " : "bottom-up, ", job.ope,
                                        ", ", nameOf(d), ", ", pinning.what));
                    std::remove(dir.file("d.bmp").c_str());
                    std::remove(dir.file("twin.bmp").c_str());
                    if (d == Destination::kReplaced || d == Destination::kHardLinked) writeFile(dir.file("d.bmp"), Bytes(999, 1));
                    if (d == Destination::kHardLinked) {
                        ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
                    }
                    std::vector<std::string> words{d == Destination::kStdout ? "/dev/stdout" : "d.bmp", "="};
                    if (job.code == kOpeNot) {
                        words.insert(words.end(), {"not", "a.bmp"});
                    } else {
                        words.insert(words.end(), {"a.bmp", job.ope, image ? "b.bmp" : job.number});
                    }
                    const RunResult r = runOn(pinning, words, {dir.path()});
                    ASSERT_EQ(r.status, 0) << r.err;
                    const Bytes got = d == Destination::kStdout ? bytesOf(r.rawOut) : readFile(dir.file("d.bmp"));
                    ASSERT_TRUE(sameBytes(got, expected));
                    if (d == Destination::kHardLinked) {
                        EXPECT_TRUE(sameBytes(readFile(dir.file("twin.bmp")), expected));
                    }
                    EXPECT_FALSE(hasTemporary(dir.path()));
                }
            }
        }
    }
}

// A source whose result is made on several threads, and the old file.
Bytes largeSource() { return randomPicture({32, kWidth, kHeight, false, 0, false, 77}); }
const Bytes kOld(5000, 0x5A);

// A run of `not a.bmp` into sub/d.bmp that fails to write: the message, the
// old file or none, nothing else in sub, and an exit, not a signal.
// A write that failed for want of memory says so instead.
void expectWriteErrorKeepsAll(const RunResult& r, const std::string& sub, bool old,
                              std::vector<std::string> others = {}, bool noMemory = false) {
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n'sub/d.bmp' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(r.err, noMemory ? "Couldn't allocate memory.\n" : "'sub/d.bmp' write error.\n");
    if (old) {
        EXPECT_EQ(readFile(sub + "/d.bmp"), kOld);
        others.push_back("d.bmp");
    }
    std::sort(others.begin(), others.end());
    EXPECT_EQ(listDirectory(sub), others);
}

// The preloaded library's run of rastrel WORDS with these settings.
RunResult runWithFaults(const TempDir& dir, const std::vector<std::string>& settings,
                        const std::vector<std::string>& words) {
    std::vector<std::string> args{"env", "LD_PRELOAD=" RASTREL_MAP_FAULTS,
                                  "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"};
    args.insert(args.end(), settings.begin(), settings.end());
    args.push_back(RASTREL_BINARY);
    args.insert(args.end(), words.begin(), words.end());
    return runProgram("/usr/bin/env", args, {dir.path()});
}

bool withoutPreload() { return std::string(RASTREL_MAP_FAULTS).empty(); }

// Why a test of the fill cannot run here, or nullptr: the build must fill
// its results, and the test have the CPUs of a fill (fewer threads write).
const char* whyNoFill() {
    if (!kPlatform.fillsThroughMappings) return "this build writes its result in file order";
    if (allowedCpus().size() < kMinFillThreads) return "fewer CPUs than a fill takes: the result is written";
    if (cpuQuotaIsSet()) return "a CPU quota may leave the run one thread";
    return nullptr;
}

// A tmpfs of 2 MiB cannot hold a result of 32 MiB: refused from its free
// room before any store, and, when the free room is not known, caught at
// the store the file system could not hold.
TEST(E2eFill, NoRoomOnAFullTmpfsIsAWriteError) {
    if (const char* why = whyNoFill()) GTEST_SKIP() << why;
    std::string skipped;
    for (const bool roomKnown : {true, false}) {
        for (const bool old : {false, true}) {
            SCOPED_TRACE(concat(roomKnown ? "free room checked" : "free room unknown", old ? ", replacing" : ", new file"));
            if (!roomKnown && withoutPreload()) {
                skipped = "no preloaded library in this build: the store's fault is not tried on a full tmpfs";
                continue;
            }
            TempDir dir;
            writeFile(dir.file("a.bmp"), largeSource());
            MountedFileSystem fs(dir.file("sub"), "tmpfs", "tmpfs", "size=2m");
            if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root and a mount namespace that allows it)";
            if (old) writeFile(dir.file("sub/d.bmp"), kOld);
            const std::vector<std::string> words{"sub/d.bmp", "=", "not", "a.bmp"};
            const RunResult r = roomKnown ? runOn(Pinning{}, words, {dir.path()})
                                          : runWithFaults(dir, {"RASTREL_MAP_ROOM=unknown"}, words);
            expectWriteErrorKeepsAll(r, dir.file("sub"), old);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A file system image mounted through a loop device for the test's lifetime.
class LoopMount {
public:
    LoopMount(const std::string& image, const std::string& path) : path_(path) {
        mounted_ = mkdir(path.c_str(), 0755) == 0 &&
                   std::system(concat("mount -o loop '", image, "' '", path, "' 2>/dev/null").c_str()) == 0;
    }
    ~LoopMount() {
        if (mounted_) (void)std::system(concat("umount '", path_, "'").c_str());
        rmdir(path_.c_str());
    }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

// An ext4 file system of 8 MiB on a loop device, nearly full: the room of
// the result is reserved before any store, and the reservation fails.
TEST(E2eFill, NoRoomOnAFullExt4IsAWriteError) {
    if (const char* why = whyNoFill()) GTEST_SKIP() << why;
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a loop device";
    TempDir dir;
    const std::string image = dir.file("ext4.img");
    ASSERT_TRUE(makeSparseFile(image, 8 << 20));
    if (std::system(concat("mkfs.ext4 -q -F -m 0 '", image, "' >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << "no mkfs.ext4";
    }
    writeFile(dir.file("a.bmp"), largeSource());
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "replacing" : "new file");
        const std::string sub = dir.file("sub");
        LoopMount fs(image, sub);
        if (!fs.mounted()) GTEST_SKIP() << "cannot mount a loop device here";
        // Less room than the result's 32 MiB stays free.
        std::remove((sub + "/d.bmp").c_str());
        writeFile(sub + "/filler", Bytes(4 << 20, 0xEE));
        if (old) writeFile(sub + "/d.bmp", kOld);
        expectWriteErrorKeepsAll(runOn(Pinning{}, {"sub/d.bmp", "=", "not", "a.bmp"}, {dir.path()}), sub, old,
                                 {"filler", "lost+found"});
    }
}

// A file-size limit below the result fails the sizing, with SIGXFSZ
// ignored or at its default (as a shell's `ulimit -f` leaves it).
TEST(E2eFill, AFileSizeLimitIsAWriteError) {
    for (const bool ignored : {true, false}) {
        for (const bool old : {false, true}) {
            SCOPED_TRACE(concat(ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default", old ? ", replacing" : ", new file"));
            TempDir dir;
            writeFile(dir.file("a.bmp"), largeSource());
            ASSERT_TRUE(makeDirectory(dir.file("sub")));
            if (old) writeFile(dir.file("sub/d.bmp"), kOld);
            RunOptions options{dir.path()};
            options.fileSizeLimit = 1 << 20;
            options.ignoreSigxfsz = ignored;
            const RunResult r = runRastrel({"sub/d.bmp", "=", "not", "a.bmp"}, options);
            expectWriteErrorKeepsAll(r, dir.file("sub"), old);
        }
    }
}

// Another program cuts the file while its windows are filled (before the
// Nth window is mapped): the stores past its new end fault, and the run
// fails as a write does. Cut before it is sized (the first mapping comes
// first), the file is sized all the same and the run succeeds. A
// replacement is filled on tmpfs; on a disk it is written, and no mapping
// comes for the cut.
TEST(E2eFill, AFileCutByAnotherProgramIsAWriteError) {
    if (const char* why = whyNoFill()) GTEST_SKIP() << why;
    if (withoutPreload()) GTEST_SKIP() << "no preloaded library in this build";
    const Bytes source = largeSource();
    const Bytes expected = wholeResultFile(kOpeNot, source, nullptr, -1);
    struct Case {
        int cutAt;     // the mapping before which the file is cut
        long cutTo;    // its length then
        bool fails;
    };
    const Case cases[] = {{1, 100, false}, {2, 100, true}, {3, 3000000, true}, {2, 0, true}};
    enum class Place { kNew, kReplacingOnTmpfs, kReplacingOnDisk };
    bool diskSkipped = false;
    for (const Case& c : cases) {
        for (const Place place : {Place::kNew, Place::kReplacingOnTmpfs, Place::kReplacingOnDisk}) {
            const bool old = place != Place::kNew;
            SCOPED_TRACE(concat("cut to ", std::to_string(c.cutTo), " before mapping ", std::to_string(c.cutAt),
                                place == Place::kNew ? ", new file"
                                : place == Place::kReplacingOnTmpfs ? ", replacing on tmpfs" : ", replacing on a disk"));
            TempDir dir;
            if (place == Place::kReplacingOnDisk && isOnTmpfs(dir.path())) {
                diskSkipped = true;
                continue;
            }
            writeFile(dir.file("a.bmp"), source);
            std::string sub = dir.file("sub");
            std::optional<SubOnTmpfs> onTmpfs;
            if (place == Place::kReplacingOnTmpfs) {
                onTmpfs.emplace(dir);
                ASSERT_FALSE(onTmpfs->path().empty());
                sub = onTmpfs->path();
            } else {
                ASSERT_TRUE(makeDirectory(sub));
            }
            if (old) writeFile(sub + "/d.bmp", kOld);
            const RunResult r = runWithFaults(
                dir, {concat("RASTREL_MAP_CUT_AT=", std::to_string(c.cutAt)), concat("RASTREL_MAP_CUT_TO=", std::to_string(c.cutTo))},
                {"sub/d.bmp", "=", "not", "a.bmp"});
            if (c.fails && place != Place::kReplacingOnDisk) {
                expectWriteErrorKeepsAll(r, sub, old);
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(sameBytes(readFile(sub + "/d.bmp"), expected));
            }
        }
    }
    if (diskSkipped) GTEST_SKIP() << kTemporaryDirectoryOnTmpfs;
}

// Every call the fill makes, failed in turn, the Nth of its kind for the
// first, the second, a middle and the last N the run reaches: a write error with the old file kept and nothing
// left; or, where the failure leaves the fill nothing to undo, the result
// all the same (the first mapping, which comes before anything is done to
// the file, hands the run to the writer; a refused huge-page hint; a file
// system without reservations, which has its free room checked instead).
TEST(E2eFill, EveryFailedCallOfTheFillIsAWriteErrorOrTheWriter) {
    if (const char* why = whyNoFill()) GTEST_SKIP() << why;
    if (withoutPreload()) GTEST_SKIP() << "no preloaded library in this build";
    struct Case {
        const char* call;
        const char* error;
        int succeedsUpTo;  // the calls numbered up to this one fail without failing the run
        bool onTmpfs;      // in /dev/shm, where the file's room is made by ftruncate
    };
    const Case cases[] = {
        {"mmap", "ENOMEM", 1, false},    {"mmap", "ENODEV", 1, false},   {"munmap", "EINVAL", 0, false},
        {"madvise", "EINVAL", 99, false}, {"fallocate", "ENOSPC", 0, false}, {"fallocate", "EIO", 0, false},
        {"fallocate", "EOPNOTSUPP", 99, false}, {"ftruncate", "EIO", 0, true}, {"ftruncate", "EFBIG", 0, true},
        {"mmap", "ENOMEM", 1, true},     {"munmap", "EINVAL", 0, true},
    };
    const Bytes source = largeSource();
    const Bytes expected = wholeResultFile(kOpeNot, source, nullptr, -1);
    // The room is reserved by fallocate on a disk only: where the temporary
    // directory is on a tmpfs, its free room is checked instead.
    const bool temporaryOnTmpfs = isOnTmpfs(TempDir().path());
    bool diskSkipped = false;
    for (const Case& c : cases) {
        if (!c.onTmpfs && temporaryOnTmpfs && std::string(c.call) == "fallocate") {
            diskSkipped = true;
            continue;
        }
        int calls = -1;  // the calls of the kind a whole run makes, counted in the first run
        // No call failed, then the first, the second, one in the middle and the last.
        for (int turn = 0; turn < 5 && (turn == 0 || calls >= 1); ++turn) {
            const int picks[] = {0, 1, 2, (calls + 1) / 2, calls};
            const int nth = picks[turn];
            if (turn > 1 && (nth <= picks[turn - 1] || nth > calls)) continue;
            for (const bool old : {false, true}) {
                // A replacement on a disk is written, not filled: its calls
                // are none of these.
                if (old && !c.onTmpfs) continue;
                SCOPED_TRACE(concat(c.call, " number ", std::to_string(nth), " failed with ", c.error,
                                    c.onTmpfs ? " on tmpfs" : "", old ? ", replacing" : ", new file"));
                TempDir dir;
                std::string sub = dir.file("sub");
                std::optional<SubOnTmpfs> onTmpfs;
                if (c.onTmpfs) {
                    onTmpfs.emplace(dir);
                    ASSERT_FALSE(onTmpfs->path().empty());
                    sub = onTmpfs->path();
                } else {
                    ASSERT_TRUE(makeDirectory(sub));
                }
                writeFile(dir.file("a.bmp"), source);
                if (old) writeFile(sub + "/d.bmp", kOld);
                const std::string log = dir.file("calls.log");
                const RunResult r = runWithFaults(dir,
                                                  {concat("RASTREL_MAP_FAULT_CALL=", c.call),
                                                   concat("RASTREL_MAP_FAULT_NTH=", std::to_string(nth)),
                                                   concat("RASTREL_MAP_FAULT_ERRNO=", c.error), "RASTREL_MAP_LOG=" + log},
                                                  {"sub/d.bmp", "=", "not", "a.bmp"});
                if (nth == 0) {
                    // No call failed: the run is whole, and its calls are counted.
                    const std::string made = concat("\n", readText(log));
                    int seen = 0;
                    for (std::size_t at = made.find(concat("\n", c.call, "\n")); at != std::string::npos;
                         at = made.find(concat("\n", c.call, "\n"), at + 1)) {
                        ++seen;
                    }
                    if (!old) calls = seen;
                    EXPECT_EQ(r.status, 0) << r.err;
                    EXPECT_TRUE(sameBytes(readFile(sub + "/d.bmp"), expected));
                } else if (nth <= c.succeedsUpTo) {
                    EXPECT_EQ(r.status, 0) << r.err;
                    EXPECT_EQ(r.err, "");
                    EXPECT_TRUE(sameBytes(readFile(sub + "/d.bmp"), expected));
                    EXPECT_EQ(listDirectory(sub), std::vector<std::string>{"d.bmp"});
                } else {
                    expectWriteErrorKeepsAll(r, sub, old, {}, std::string(c.error) == "ENOMEM");
                }
            }
        }
        EXPECT_GE(calls, 1) << c.call << ": the run made no such call";
    }
    if (diskSkipped) GTEST_SKIP() << kTemporaryDirectoryOnTmpfs;
}

// Whether the file system of directory has bytes free for a file (f_bavail:
// what is left to a user who is not root).
bool hasRoomFor(const std::string& directory, std::uint64_t bytes) {
    struct statvfs fs {};
    return statvfs(directory.c_str(), &fs) == 0 && std::uint64_t(fs.f_bavail) * std::uint64_t(fs.f_frsize) >= bytes;
}

// The fill keeps a window of 2 MiB per thread mapped at a time: a result
// of 256 MiB or 1 GiB, on tmpfs and on the disk, is made within 32 MiB. A
// place without room for the result (a small /dev/shm in a container) is
// skipped.
TEST(E2eFill, ALargeResultIsFilledWithin32MiB) {
    if (kSanitizerMemory) GTEST_SKIP() << "the sanitizer's own memory is more than the run's";
    if (kUserModeEmulator) GTEST_SKIP() << "the emulator's own memory is more than the run's";
    struct Place {
        const char* what;
        std::string dir;  // empty: the test's temporary directory
    };
    std::vector<Place> places{{"the temporary directory", ""}};
    if (access("/dev/shm", W_OK) == 0) places.push_back({"tmpfs", "/dev/shm"});
    std::string skipped;
    for (const std::int32_t side : {8192, 16384}) {
        TempDir dir;
        ASSERT_TRUE(makeBlackPicture(dir.file("black.bmp"), side, side));
        const std::uint64_t resultBytes = 54 + 4 * std::uint64_t(side) * std::uint64_t(side);
        for (const Place& place : places) {
            const std::string what = concat(std::to_string(side), " x ", std::to_string(side), " in ", place.what);
            SCOPED_TRACE(what);
            if (!hasRoomFor(place.dir.empty() ? dir.path() : place.dir, resultBytes)) {
                skipped += concat(skipped.empty() ? "" : "; ", what, ": no room for the result");
                continue;
            }
            std::string out = dir.file("d.bmp");
            std::optional<SubOnTmpfs> onTmpfs;
            if (!place.dir.empty()) {
                onTmpfs.emplace(dir);
                ASSERT_FALSE(onTmpfs->path().empty());
                out = onTmpfs->path() + "/d.bmp";
            }
            const RunResult r = runRastrel({out, "=", "not", "black.bmp"}, {dir.path()});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_LT(r.maxRssKiB, 32 * 1024);
            struct stat st {};
            EXPECT_EQ(stat(out.c_str(), &st), 0);
            EXPECT_EQ(std::uint64_t(st.st_size), resultBytes);
            std::remove(out.c_str());
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
