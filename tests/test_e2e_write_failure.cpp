// Writes that really fail: a file-size limit on the child, a full file
// system, /dev/full, a missing directory, a directory where nothing new may
// be made. The old destination must survive byte for byte, with no
// temporary file left, also where it is written in place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <string>
#include <vector>

#include "support/mounted_file_system.h"
#include "support/platform_capabilities.h"
#include "support/run_program.h"

namespace {

// 64 x 64 at 32 bits: the result has 54 + 16384 bytes.
Bytes bigSource() {
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < 64 * 64; ++i) pixels.push_back(i * 2654435761u);
    return trueColorFile(32, 64, 64, pixels);
}

Bytes oldDestination() {
    Bytes old(3000);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = std::uint8_t(i * 13 + 5);
    return old;
}

RunOptions limited(const TempDir& dir, long bytes) {
    RunOptions options{dir.path()};
    options.fileSizeLimit = bytes;
    return options;
}

TEST(E2eWriteFailure, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
    // 0: nothing can be written; 30: the header is cut; 8000: the pixels are cut half-way.
    for (long limit : {0L, 30L, 8000L}) {
        for (bool exists : {true, false}) {
            TempDir dir;
            const Bytes source = bigSource();
            writeFile(dir.file("a.bmp"), source);
            if (exists) writeFile(dir.file("d.bmp"), oldDestination());
            const std::vector<std::string> before = dir.list();
            const RunResult r = runRastrel({"d.bmp", "=", "not", "a.bmp"}, limited(dir, limit));
            EXPECT_EQ(r.status, 1) << limit;
            EXPECT_EQ(r.out, "\n'd.bmp' = ~ 'a.bmp'\n\n");
            EXPECT_EQ(r.err, "'d.bmp' write error.\n") << limit;
            EXPECT_EQ(dir.list(), before) << limit << (exists ? " over a file" : " new file");
            if (exists) {
                EXPECT_EQ(readFile(dir.file("d.bmp")), oldDestination()) << limit;
            }
            EXPECT_EQ(readFile(dir.file("a.bmp")), source);
        }
    }
    // The same limit is no obstacle to a result that fits under it.
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0}));
    const RunResult r = runRastrel({"d.bmp", "=", "not", "a.bmp"}, limited(dir, 58));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("d.bmp")), expectedBmp32(1, 1, {0x00FFFFFF}));
}

// A shell's `ulimit -f` leaves SIGXFSZ at its default, which would kill the
// process in the middle of the write and leave its temporary file behind.
TEST(E2eWriteFailure, AFileSizeLimitWithTheSignalAtItsDefaultStillFailsCleanly) {
    TempDir dir;
    const Bytes source = bigSource();
    writeFile(dir.file("a.bmp"), source);
    RunOptions options = limited(dir, 8000);
    options.ignoreSigxfsz = false;
    const RunResult r = runRastrel({"a.bmp", "=", "not", "a.bmp"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'a.bmp' write error.\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(readFile(dir.file("a.bmp")), source);
}

TEST(E2eWriteFailure, InPlaceUnderAFileSizeLimitKeepsTheSource) {
    const char* const forms[][6] = {
        {"a.bmp", "=", "not", "a.bmp", nullptr, nullptr},
        {"a.bmp", "=", "a.bmp", "cmp", "a.bmp", nullptr},
        {"a.bmp", "=", "a.bmp", "set", ":0x00f0f0f0", nullptr},
        {"./a.bmp", "=", "a.bmp", "cmp", ":7", nullptr},
    };
    for (const auto& form : forms) {
        TempDir dir;
        const Bytes source = bigSource();
        writeFile(dir.file("a.bmp"), source);
        std::vector<std::string> words;
        for (const char* w : form) {
            if (w != nullptr) words.push_back(w);
        }
        // The source is larger than the limit: it is read, but no result of its size fits.
        const RunResult r = runRastrel(words, limited(dir, 10000));
        EXPECT_EQ(r.status, 1) << words[2];
        EXPECT_EQ(r.err, concat("'", words[0], "' write error.\n"));
        EXPECT_EQ(readFile(dir.file("a.bmp")), source) << words[3];
        EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
    }
}

TEST(E2eWriteFailure, ThroughASymbolicLinkTheTargetSurvives) {
    TempDir dir;
    TempDir other;
    writeFile(dir.file("a.bmp"), bigSource());
    writeFile(other.file("real.bmp"), oldDestination());
    ASSERT_EQ(symlink(other.file("real.bmp").c_str(), dir.file("l.bmp").c_str()), 0);
    const RunResult r = runRastrel({"l.bmp", "=", "not", "a.bmp"}, limited(dir, 5000));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'l.bmp' write error.\n");
    EXPECT_EQ(readFile(other.file("real.bmp")), oldDestination());
    EXPECT_EQ(other.list(), std::vector<std::string>{"real.bmp"});
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "l.bmp"}));
}

TEST(E2eWriteFailure, AHardLinkedFileThatCannotBeWrittenIsAFailure) {
    // Written in place (a rename would split the links): the result's room
    // is reserved first, so the limit fails the run before any byte changes.
    TempDir dir;
    writeFile(dir.file("a.bmp"), bigSource());
    writeFile(dir.file("d.bmp"), oldDestination());
    ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
    const RunResult r = runRastrel({"d.bmp", "=", "not", "a.bmp"}, limited(dir, 5000));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'d.bmp' write error.\n");
    EXPECT_EQ(readFile(dir.file("d.bmp")), oldDestination());
    EXPECT_EQ(readFile(dir.file("twin.bmp")), oldDestination());
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp", "twin.bmp"}));
}

// A device is written in place: the run leaves the same node behind (no
// file renamed over it, as root could) and no temporary file beside it.
TEST(E2eWriteFailure, DevFullIsAWriteError) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0}));
    struct stat before {};
    ASSERT_EQ(lstat("/dev/full", &before), 0);
    const RunResult r = runRastrel({"/dev/full", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n'/dev/full' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(r.err, "'/dev/full' write error.\n");
    struct stat after {};
    ASSERT_EQ(lstat("/dev/full", &after), 0);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_FALSE(hasTemporary("/dev"));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
}

TEST(E2eWriteFailure, AMissingDirectoryCannotBeCreated) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0}));
    for (const char* dist : {"no/d.bmp", "no/such/d.bmp", "a.bmp/d.bmp"}) {
        const RunResult r = runRastrel({dist, "=", "not", "a.bmp"}, {dir.path()});
        EXPECT_EQ(r.status, 1) << dist;
        EXPECT_EQ(r.out, concat("\n'", dist, "' = ~ 'a.bmp'\n\n"));
        EXPECT_EQ(r.err, concat("File '", dist, "' cannot create.\n"));
        EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
    }
}

TEST(E2eWriteFailure, AnEmptyNameCannotBeCreatedAndLeavesNoTemporaryFile) {
    // The temporary file can be made in the working directory; the rename then fails.
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0}));
    const RunResult r = runRastrel({"", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n'' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(r.err, "File '' cannot create.\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
}

TEST(E2eWriteFailure, ANewFileInAReadOnlyDirectoryCannotBeCreated) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only directory does not stop root";
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0}));
    ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0755), 0);
    writeFile(dir.file("ro/old.bmp"), oldDestination());
    ASSERT_EQ(chmod(dir.file("ro").c_str(), 0555), 0);
    const RunResult r = runRastrel({"ro/d.bmp", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "File 'ro/d.bmp' cannot create.\n");
    EXPECT_FALSE(fileExists(dir.file("ro/d.bmp")));

    // An existing, writable file there is still written, in place.
    const RunResult w = runRastrel({"ro/old.bmp", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(readFile(dir.file("ro/old.bmp")), expectedBmp32(1, 1, {0x00FFFFFF}));
    chmod(dir.file("ro").c_str(), 0755);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "ro"}));
}

TEST(E2eWriteFailure, AReadOnlyFileIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not stop root";
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0}));
    writeFile(dir.file("d.bmp"), oldDestination());
    ASSERT_EQ(chmod(dir.file("d.bmp").c_str(), 0444), 0);
    const RunResult r = runRastrel({"d.bmp", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "File 'd.bmp' cannot create.\n");
    EXPECT_EQ(readFile(dir.file("d.bmp")), oldDestination());
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp"}));
}

// Marks a directory immutable (no entry may be added, even by root) for its lifetime.
class ImmutableDirectory {
public:
    explicit ImmutableDirectory(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
        if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return;
        int flags = flags_ | FS_IMMUTABLE_FL;
        set_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~ImmutableDirectory() {
        if (set_) ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        if (fd_ >= 0) close(fd_);
    }
    ImmutableDirectory(const ImmutableDirectory&) = delete;
    ImmutableDirectory& operator=(const ImmutableDirectory&) = delete;
    bool active() const { return set_; }

private:
    int fd_;
    int flags_ = 0;
    bool set_ = false;
};

TEST(E2eWriteFailure, ADirectoryWhereNothingNewMayBeMade) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0}));
    ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
    writeFile(dir.file("locked/old.bmp"), oldDestination());
    {
        ImmutableDirectory lock(dir.file("locked"));
        if (!lock.active()) GTEST_SKIP() << "this file system or process cannot make a directory immutable";
        const RunResult r = runRastrel({"locked/d.bmp", "=", "not", "a.bmp"}, {dir.path()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "File 'locked/d.bmp' cannot create.\n");
        // No temporary file can be made beside an existing file, which is then written in place.
        const RunResult w = runRastrel({"locked/old.bmp", "=", "not", "a.bmp"}, {dir.path()});
        EXPECT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(w.err, "");
        EXPECT_EQ(readFile(dir.file("locked/old.bmp")), expectedBmp32(1, 1, {0x00FFFFFF}));
    }
    EXPECT_FALSE(fileExists(dir.file("locked/d.bmp")));
    EXPECT_EQ(listDirectory(dir.file("locked")), std::vector<std::string>{"old.bmp"});
}

// Writes a file at path until its file system has no byte left.
bool fillUp(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const Bytes chunk(4096, 0xEE);
    std::size_t n = chunk.size();
    for (;;) {
        const ssize_t put = write(fd, chunk.data(), n);
        if (put < 0) break;
        if (std::size_t(put) < n) n = 1;  // the last pages, byte by byte
    }
    const bool full = errno == ENOSPC;
    close(fd);
    return full;
}

// The ways a destination comes to be written in place: one of several
// hard links, or alone in a directory where no temporary file can be made.
enum class InPlace { HardLink, NoTemporary };

// Runs `not a.bmp` into sub/d.bmp, which is written in place and cannot
// get the result's room: the run fails with a write error, and sub holds
// names (in any order) as before, d.bmp byte for byte as old.
void expectInPlaceFileKept(const RunOptions& options, const std::string& sub, const Bytes& old,
                           std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    const RunResult r = runRastrel({"sub/d.bmp", "=", "not", "a.bmp"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n'sub/d.bmp' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(r.err, "'sub/d.bmp' write error.\n");
    EXPECT_EQ(readFile(sub + "/d.bmp"), old);
    EXPECT_EQ(listDirectory(sub), names);
}

// A destination written in place into an existing file whose room cannot
// be had, under a file-size limit or on a full file system: the result's
// size is reserved before the first byte is written, so the run fails with
// the file exactly as it was, its old size too.
TEST(E2eWriteFailure, AnInPlaceFileWithoutRoomForTheResultIsKeptAsItWas) {
    if (!kPlatform.reservesRoom) GTEST_SKIP() << "this build cannot reserve room in a file before writing it";
    struct Case {
        const char* what;
        InPlace how;
        bool fullDisk;  // otherwise a file-size limit
        std::size_t oldSize;
    };
    const Case cases[] = {
        {"a hard link under a size limit", InPlace::HardLink, false, 3000},
        {"a hard link larger than the result, under a size limit", InPlace::HardLink, false, 30000},
        {"no temporary file possible, under a size limit", InPlace::NoTemporary, false, 3000},
        {"a hard link on a full file system", InPlace::HardLink, true, 3000},
        {"no temporary file possible on a full file system", InPlace::NoTemporary, true, 3000},
    };
    const Bytes source = bigSource();  // a result of 16438 bytes
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("a.bmp"), source);
        Bytes old(c.oldSize);
        for (std::size_t i = 0; i < old.size(); ++i) old[i] = std::uint8_t(i * 7 + 3);
        const std::string sub = dir.file("sub");
        std::vector<std::string> names{"d.bmp"};
        RunOptions options{dir.path()};
        if (c.fullDisk) {
            // 64 KiB in all; without a temporary file, no inode beyond the root, d.bmp and the filler.
            MountedFileSystem fs(sub, "tmpfs", "tmpfs", c.how == InPlace::NoTemporary ? "size=64k,nr_inodes=3" : "size=64k");
            if (!fs.mounted()) {
                skipped += concat(c.what, ": cannot mount a tmpfs here (needs root and a mount namespace that allows it)\n");
                continue;
            }
            writeFile(sub + "/d.bmp", old);
            if (c.how == InPlace::HardLink) {
                ASSERT_EQ(link((sub + "/d.bmp").c_str(), (sub + "/twin.bmp").c_str()), 0);
                names.push_back("twin.bmp");
            }
            ASSERT_TRUE(fillUp(sub + "/filler"));
            names.push_back("filler");
            if (c.how == InPlace::NoTemporary) {
                ASSERT_LT(open((sub + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644), 0);
                ASSERT_EQ(errno, ENOSPC);
            }
            expectInPlaceFileKept(options, sub, old, names);
            continue;
        }
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        writeFile(sub + "/d.bmp", old);
        if (c.how == InPlace::HardLink) {
            ASSERT_EQ(link((sub + "/d.bmp").c_str(), (sub + "/twin.bmp").c_str()), 0);
            names.push_back("twin.bmp");
        }
        ImmutableDirectory lock(c.how == InPlace::NoTemporary ? sub : std::string());
        if (c.how == InPlace::NoTemporary && !lock.active()) {
            skipped += concat(c.what, ": this file system or process cannot make a directory immutable\n");
            continue;
        }
        options.fileSizeLimit = 10000;
        expectInPlaceFileKept(options, sub, old, names);
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Written in place, an existing file ends at the result's size: a larger
// one is cut, a smaller one grows. Its inode is kept, and on a full file
// system a file that already has the room for the result is written too.
TEST(E2eWriteFailure, AnInPlaceFileEndsAtTheResultsSize) {
    const Bytes source = bigSource();
    const Bytes result = expectedBmp32(64, 64, [] {
        std::vector<std::uint32_t> pixels;  // bottom row first, as the file has them
        for (std::uint32_t row = 64; row-- > 0;) {
            for (std::uint32_t x = 0; x < 64; ++x) pixels.push_back(~((row * 64 + x) * 2654435761u) & 0x00FFFFFFu);
        }
        return pixels;
    }());
    std::string skipped;
    for (InPlace how : {InPlace::HardLink, InPlace::NoTemporary}) {
        for (std::size_t oldSize : {std::size_t(100), result.size(), std::size_t(100000)}) {
            SCOPED_TRACE(concat(how == InPlace::HardLink ? "hard link, " : "no temporary file, ",
                                std::to_string(oldSize), " bytes before"));
            TempDir dir;
            writeFile(dir.file("a.bmp"), source);
            ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
            writeFile(dir.file("sub/d.bmp"), Bytes(oldSize, 0x77));
            std::vector<std::string> names{"d.bmp"};
            if (how == InPlace::HardLink) {
                ASSERT_EQ(link(dir.file("sub/d.bmp").c_str(), dir.file("sub/twin.bmp").c_str()), 0);
                names.push_back("twin.bmp");
            }
            struct stat before {};
            ASSERT_EQ(stat(dir.file("sub/d.bmp").c_str(), &before), 0);
            ImmutableDirectory lock(how == InPlace::NoTemporary ? dir.file("sub") : std::string());
            if (how == InPlace::NoTemporary && !lock.active()) {
                skipped = "no temporary file: this file system or process cannot make a directory immutable\n";
                continue;
            }
            const RunResult r = runRastrel({"sub/d.bmp", "=", "not", "a.bmp"}, {dir.path()});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(readFile(dir.file("sub/d.bmp")), result);
            struct stat after {};
            ASSERT_EQ(stat(dir.file("sub/d.bmp").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(listDirectory(dir.file("sub")), names);
        }
    }

    TempDir dir;
    writeFile(dir.file("a.bmp"), source);
    MountedFileSystem fs(dir.file("sub"), "tmpfs", "tmpfs", "size=64k");
    if (!fs.mounted()) GTEST_SKIP() << skipped << "cannot mount a tmpfs here (needs root and a mount namespace that allows it)";
    writeFile(dir.file("sub/d.bmp"), Bytes(20000, 0x77));
    ASSERT_EQ(link(dir.file("sub/d.bmp").c_str(), dir.file("sub/twin.bmp").c_str()), 0);
    ASSERT_TRUE(fillUp(dir.file("sub/filler")));
    const RunResult r = runRastrel({"sub/d.bmp", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("sub/d.bmp")), result);
    EXPECT_EQ(listDirectory(dir.file("sub")), (std::vector<std::string>{"d.bmp", "filler", "twin.bmp"}));
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
