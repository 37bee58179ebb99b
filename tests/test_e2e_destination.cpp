// What the destination names: links, hard links, permissions, devices.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

const Bytes kSource = trueColorFile(24, 2, 1, {0x00102030, 0x00FFFFFF});
const Bytes kNotOfSource = expectedBmp32(2, 1, {0x00EFDFCF, 0x00000000});

struct stat statOf(const std::string& path, bool followLinks = true) {
    struct stat st {};
    if (followLinks) {
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    } else {
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    }
    return st;
}

std::string linkTarget(const std::string& path) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, std::size_t(n));
}

RunResult notInto(const TempDir& dir, const std::string& dist) {
    return runRastrel({dist, "=", "not", "a.bmp"}, {dir.path()});
}

TEST(E2eDestination, ASymbolicLinkStaysALinkAndItsTargetGetsTheResult) {
    TempDir dir;
    TempDir other;
    writeFile(dir.file("a.bmp"), kSource);
    writeFile(other.file("real.bmp"), Bytes(100, 1));
    ASSERT_EQ(symlink(other.file("real.bmp").c_str(), dir.file("l.bmp").c_str()), 0);
    // A chain of links, the last one relative.
    ASSERT_EQ(symlink("l.bmp", dir.file("l2.bmp").c_str()), 0);

    for (const char* dist : {"l.bmp", "l2.bmp"}) {
        writeFile(other.file("real.bmp"), Bytes(100, 1));
        const RunResult r = notInto(dir, dist);
        EXPECT_EQ(r.status, 0) << dist << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(S_ISLNK(statOf(dir.file("l.bmp"), false).st_mode));
        EXPECT_EQ(linkTarget(dir.file("l.bmp")), other.file("real.bmp"));
        EXPECT_EQ(linkTarget(dir.file("l2.bmp")), "l.bmp");
        EXPECT_EQ(readFile(other.file("real.bmp")), kNotOfSource) << dist;
        // No temporary file left beside the link or beside the target.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "l.bmp", "l2.bmp"}));
        EXPECT_EQ(other.list(), std::vector<std::string>{"real.bmp"});
    }
}

TEST(E2eDestination, ALinkToTheSourceReplacesTheSourceInPlace) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), kSource);
    ASSERT_EQ(symlink("a.bmp", dir.file("l.bmp").c_str()), 0);
    const RunResult r = runRastrel({"l.bmp", "=", "not", "l.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("a.bmp")), kNotOfSource);
    EXPECT_EQ(linkTarget(dir.file("l.bmp")), "a.bmp");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "l.bmp"}));
}

TEST(E2eDestination, ADanglingLinkCreatesItsTarget) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), kSource);
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    // Relative to the link's own directory, not to the working directory.
    ASSERT_EQ(symlink("made.bmp", dir.file("sub/l.bmp").c_str()), 0);
    const RunResult r = notInto(dir, "sub/l.bmp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(linkTarget(dir.file("sub/l.bmp")), "made.bmp");
    EXPECT_EQ(readFile(dir.file("sub/made.bmp")), kNotOfSource);
    EXPECT_FALSE(fileExists(dir.file("made.bmp")));

    // A link that points into a missing directory: nothing can be made.
    ASSERT_EQ(symlink("gone/x.bmp", dir.file("bad.bmp").c_str()), 0);
    const RunResult bad = notInto(dir, "bad.bmp");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "File 'bad.bmp' cannot create.\n");
    EXPECT_EQ(linkTarget(dir.file("bad.bmp")), "gone/x.bmp");

    // A loop of links names no file.
    ASSERT_EQ(symlink("loop2", dir.file("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", dir.file("loop2").c_str()), 0);
    const RunResult loop = notInto(dir, "loop1");
    EXPECT_EQ(loop.status, 1);
    EXPECT_EQ(loop.err, "File 'loop1' cannot create.\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "bad.bmp", "loop1", "loop2", "sub"}));
}

TEST(E2eDestination, AHardLinkedFileIsWrittenInPlace) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), kSource);
    writeFile(dir.file("d.bmp"), Bytes(300, 9));
    ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
    const ino_t inode = statOf(dir.file("d.bmp")).st_ino;
    const RunResult r = notInto(dir, "d.bmp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("d.bmp")), kNotOfSource);
    EXPECT_EQ(readFile(dir.file("twin.bmp")), kNotOfSource);
    EXPECT_EQ(statOf(dir.file("d.bmp")).st_ino, inode);
    EXPECT_EQ(statOf(dir.file("d.bmp")).st_nlink, 2u);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp", "twin.bmp"}));
}

// A file bind-mounted over another cannot be renamed over; it is written in place.
TEST(E2eDestination, AFileThatIsAMountPointIsWrittenInPlace) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), kSource);
    writeFile(dir.file("backing.bmp"), Bytes(300, 9));
    writeFile(dir.file("d.bmp"), Bytes(10, 1));
    if (mount(dir.file("backing.bmp").c_str(), dir.file("d.bmp").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here (needs root and a mount namespace that allows it)";
    }
    const RunResult r = notInto(dir, "d.bmp");
    const Bytes seen = readFile(dir.file("d.bmp"));
    umount2(dir.file("d.bmp").c_str(), MNT_DETACH);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(seen, kNotOfSource);
    EXPECT_EQ(readFile(dir.file("backing.bmp")), kNotOfSource);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "backing.bmp", "d.bmp"}));
}

TEST(E2eDestination, PermissionsKeptOnOverwriteAndUmaskOnCreate) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), kSource);
    for (mode_t mode : {mode_t(0640), mode_t(0600), mode_t(0755), mode_t(0604)}) {
        writeFile(dir.file("d.bmp"), Bytes(80, 2));
        ASSERT_EQ(chmod(dir.file("d.bmp").c_str(), mode), 0);
        const RunResult r = notInto(dir, "d.bmp");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(statOf(dir.file("d.bmp")).st_mode & 07777, mode);
        EXPECT_EQ(readFile(dir.file("d.bmp")), kNotOfSource);
    }
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(0), mode_t(077)}) {
        const std::string name = concat("new", std::to_string(mask), ".bmp");
        const mode_t saved = umask(mask);  // the child inherits it
        const RunResult r = notInto(dir, name);
        umask(saved);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(statOf(dir.file(name)).st_mode & 07777, 0666 & ~mask) << "umask " << mask;
        EXPECT_TRUE(S_ISREG(statOf(dir.file(name)).st_mode));
    }
}

TEST(E2eDestination, OwnerAndGroupKeptOnOverwrite) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    TempDir dir;
    writeFile(dir.file("a.bmp"), kSource);
    writeFile(dir.file("d.bmp"), Bytes(80, 2));
    ASSERT_EQ(chown(dir.file("d.bmp").c_str(), 4321, 8765), 0);
    const RunResult r = notInto(dir, "d.bmp");
    EXPECT_EQ(r.status, 0) << r.err;
    const struct stat st = statOf(dir.file("d.bmp"));
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(readFile(dir.file("d.bmp")), kNotOfSource);
}

TEST(E2eDestination, DevicesAndPipesAreWrittenDirectly) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), kSource);
    const RunResult null = notInto(dir, "/dev/null");
    EXPECT_EQ(null.status, 0);
    EXPECT_EQ(null.out, "\n'/dev/null' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(null.err, "");
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));

    // Standard output is a pipe here: it carries the file alone, and the
    // echo goes to the error stream.
    const RunResult out = notInto(dir, "/dev/stdout");
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, std::string(kNotOfSource.begin(), kNotOfSource.end()));
    EXPECT_EQ(out.err, "\n'/dev/stdout' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
}

TEST(E2eDestination, AFifoIsFedNotReplaced) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), kSource);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    // The reading end is open before the program runs, so its open for
    // writing does not wait; the small file fits in the pipe's buffer.
    const int fd = open(dir.file("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const RunResult r = notInto(dir, "pipe");
    Bytes received;
    std::uint8_t buf[4096];
    ssize_t n = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0) received.insert(received.end(), buf, buf + n);
    close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(received, kNotOfSource);
    EXPECT_TRUE(S_ISFIFO(statOf(dir.file("pipe"), false).st_mode));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "pipe"}));
}

TEST(E2eDestination, NamesAtTheLengthLimits) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), kSource);
    // A name of 255 bytes, the longest a directory entry may have: the
    // temporary file beside it must not be named after it.
    const std::string longest(255, 'z');
    writeFile(dir.file(longest), Bytes(90, 4));
    for (int round = 0; round < 2; ++round) {  // over an existing file, then a new one
        const RunResult r = notInto(dir, longest);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(dir.file(longest)), kNotOfSource);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", longest}));
        ASSERT_EQ(unlink(dir.file(longest).c_str()), 0);
    }

    // A failure at the longest name accepted shows it whole.
    const std::string longestPath = concat("missing/", std::string(251, 'q'));
    ASSERT_EQ(longestPath.size(), 259u);
    const RunResult r = notInto(dir, longestPath);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, concat("File '", longestPath, "' cannot create.\n"));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
}

}  // namespace
