// What the destination names: links, hard links, permissions, devices,
// links planted by other users in shared directories.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/platform_capabilities.h"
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
    if (!kPlatform.kernelLinks) GTEST_SKIP() << "/dev/stdout leads into /proc, which only the Linux build follows";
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

// Links that someone else planted in a directory all may write to (/tmp).
// The working directory holds a.bmp, "shared" (the directory the links are
// planted in) and "other" with real.bmp, the file a link would have the
// program replace. "{dir}" in a link's text stands for the working
// directory's absolute path.
constexpr uid_t kRoot = 0;
constexpr uid_t kSomeone = 1234;
constexpr uid_t kSomeoneElse = 5678;

struct PlantedLink {
    const char* path;  // relative to the working directory
    const char* text;
    uid_t owner;
};

struct LinkCase {
    const char* what;
    mode_t sharedMode;
    uid_t sharedOwner;
    std::vector<PlantedLink> links;
    const char* dist;
    const char* target;  // the file in "other" that dist leads to
};

const Bytes kOldTarget = Bytes(200, 0x5A);

std::string withDir(const TempDir& dir, const std::string& text) {
    const std::size_t at = text.find("{dir}");
    return at == std::string::npos ? text : text.substr(0, at) + dir.path() + text.substr(at + 5);
}

struct Snapshot {
    std::vector<std::string> work, shared, other;
    std::vector<std::string> linkTexts;
};

Snapshot snapshotOf(const TempDir& dir, const LinkCase& c) {
    Snapshot s{dir.list(), listDirectory(dir.file("shared")), listDirectory(dir.file("other")), {}};
    for (const PlantedLink& l : c.links) s.linkTexts.push_back(linkTarget(dir.file(l.path)));
    return s;
}

// Builds the case; false when it cannot be built.
bool plant(const TempDir& dir, const LinkCase& c) {
    writeFile(dir.file("a.bmp"), kSource);
    bool ok = mkdir(dir.file("other").c_str(), 0755) == 0;
    writeFile(dir.file("other/real.bmp"), kOldTarget);
    ok = ok && mkdir(dir.file("shared").c_str(), 0700) == 0 &&
         chown(dir.file("shared").c_str(), c.sharedOwner, c.sharedOwner) == 0 &&
         chmod(dir.file("shared").c_str(), c.sharedMode) == 0;
    for (const PlantedLink& l : c.links) {
        ok = ok && symlink(withDir(dir, l.text).c_str(), dir.file(l.path).c_str()) == 0 &&
             lchown(dir.file(l.path).c_str(), l.owner, l.owner) == 0;
    }
    return ok;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The kernel's own rule for links in sticky, world-writable directories
// holds whatever fs.protected_symlinks says: a link there that is neither
// the running user's nor the directory owner's is not followed, in any
// component of the name and at any depth. Nothing is created or changed.
TEST(E2eDestination, LinksPlantedByOthersInASharedDirectoryAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another owner needs root";
    const LinkCase cases[] = {
        {"a link to a file", 01777, kRoot, {{"shared/x.bmp", "{dir}/other/real.bmp", kSomeone}}, "shared/x.bmp",
         "real.bmp"},
        {"a relative link to a file", 01777, kRoot, {{"shared/x.bmp", "../other/real.bmp", kSomeone}},
         "shared/x.bmp", "real.bmp"},
        {"a dangling link", 01777, kRoot, {{"shared/x.bmp", "{dir}/other/new.bmp", kSomeone}}, "shared/x.bmp",
         "new.bmp"},
        {"a link in a middle component, to a new file", 01777, kRoot, {{"shared/sub", "{dir}/other", kSomeone}},
         "shared/sub/new.bmp", "new.bmp"},
        {"a link in a middle component, to a file", 01777, kRoot, {{"shared/sub", "../other", kSomeone}},
         "shared/sub/real.bmp", "real.bmp"},
        {"reached through a link of the user's own", 01777, kRoot,
         {{"mine.bmp", "shared/x.bmp", kRoot}, {"shared/x.bmp", "../other/real.bmp", kSomeone}}, "mine.bmp",
         "real.bmp"},
        {"the second link of a chain", 01777, kRoot,
         {{"shared/x.bmp", "y.bmp", kRoot}, {"shared/y.bmp", "{dir}/other/real.bmp", kSomeone}}, "shared/x.bmp",
         "real.bmp"},
        {"a link of neither the user nor the directory's owner", 01777, kSomeone,
         {{"shared/x.bmp", "../other/real.bmp", kSomeoneElse}}, "shared/x.bmp", "real.bmp"},
        {"an absolute destination", 01777, kRoot, {{"shared/x.bmp", "../other/real.bmp", kSomeone}},
         "{dir}/shared/x.bmp", "real.bmp"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(plant(dir, c));
        const std::string dist = withDir(dir, c.dist);
        const Snapshot before = snapshotOf(dir, c);
        const struct stat old = statOf(dir.file("other/real.bmp"));

        const RunResult r = notInto(dir, dist);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, concat("\n'", dist, "' = ~ 'a.bmp'\n\n"));
        EXPECT_EQ(r.err, concat("File '", dist, "' cannot create.\n"));

        const Snapshot after = snapshotOf(dir, c);
        EXPECT_EQ(after.work, before.work);
        EXPECT_EQ(after.shared, before.shared);
        EXPECT_EQ(after.other, before.other);
        EXPECT_EQ(after.linkTexts, before.linkTexts);
        EXPECT_EQ(readFile(dir.file("other/real.bmp")), kOldTarget);
        const struct stat now = statOf(dir.file("other/real.bmp"));
        EXPECT_EQ(now.st_ino, old.st_ino);
        EXPECT_EQ(now.st_size, old.st_size);
        EXPECT_TRUE(sameTime(now.st_mtim, old.st_mtim));
        EXPECT_TRUE(sameTime(now.st_ctim, old.st_ctim));
    }
}

// Every other link is followed as before: the user's own, the shared
// directory owner's, any link in a directory that is not both sticky and
// world-writable; relative and absolute texts, chains, middle components.
TEST(E2eDestination, LinksOfTheUserOrTheDirectoryOwnerOrOutsideSharedDirectoriesAreFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another owner needs root";
    const LinkCase cases[] = {
        {"the user's own link", 01777, kRoot, {{"shared/x.bmp", "{dir}/other/real.bmp", kRoot}}, "shared/x.bmp",
         "real.bmp"},
        {"the directory owner's link", 01777, kSomeone, {{"shared/x.bmp", "../other/real.bmp", kSomeone}},
         "shared/x.bmp", "real.bmp"},
        {"a world-writable directory that is not sticky", 0777, kRoot,
         {{"shared/x.bmp", "../other/real.bmp", kSomeone}}, "shared/x.bmp", "real.bmp"},
        {"a sticky directory that is not world-writable", 01755, kRoot,
         {{"shared/x.bmp", "../other/real.bmp", kSomeone}}, "shared/x.bmp", "real.bmp"},
        {"a dangling link of the user's", 01777, kRoot, {{"shared/x.bmp", "{dir}/other/new.bmp", kRoot}},
         "shared/x.bmp", "new.bmp"},
        {"a middle component of the user's", 01777, kRoot, {{"shared/sub", "{dir}/other", kRoot}},
         "shared/sub/new.bmp", "new.bmp"},
        {"a chain of the user's links", 01777, kRoot,
         {{"shared/x.bmp", "y.bmp", kRoot}, {"shared/y.bmp", "../other/real.bmp", kRoot}}, "shared/x.bmp",
         "real.bmp"},
        {"another's link outside the shared directory", 01777, kRoot,
         {{"theirs.bmp", "shared/x.bmp", kSomeone}, {"shared/x.bmp", "{dir}/other/real.bmp", kRoot}}, "theirs.bmp",
         "real.bmp"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(plant(dir, c));
        const Snapshot before = snapshotOf(dir, c);

        const RunResult r = notInto(dir, c.dist);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, concat("\n'", c.dist, "' = ~ 'a.bmp'\n\n"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(dir.file(concat("other/", c.target))), kNotOfSource);

        // The links stay as they were, and no temporary file is left anywhere.
        const Snapshot after = snapshotOf(dir, c);
        std::vector<std::string> other = before.other;
        if (std::find(other.begin(), other.end(), c.target) == other.end()) other.push_back(c.target);
        std::sort(other.begin(), other.end());
        EXPECT_EQ(after.work, before.work);
        EXPECT_EQ(after.shared, before.shared);
        EXPECT_EQ(after.other, other);
        EXPECT_EQ(after.linkTexts, before.linkTexts);
    }
}

// /dev/stdout and /dev/fd/1 are links under /proc whose text may be no
// path at all (pipe:[...]): the kernel opens them. Either way they name
// standard output itself, so the echo goes to the error stream and
// standard output, a file or a pipe, holds the picture alone.
TEST(E2eDestination, StandardOutputByItsNamesIsLeftToTheKernel) {
    if (!kPlatform.kernelLinks) GTEST_SKIP() << "/dev/stdout and /dev/fd/N lead into /proc, which only the Linux build follows";
    TempDir dir;
    writeFile(dir.file("a.bmp"), kSource);
    for (const char* dist : {"/dev/stdout", "/dev/fd/1"}) {
        SCOPED_TRACE(dist);
        const std::string echo = concat("\n'", dist, "' = ~ 'a.bmp'\n\n");
        RunOptions toFile{dir.path()};
        toFile.stdoutFile = dir.file("out.bmp");
        const RunResult file = runRastrel({dist, "=", "not", "a.bmp"}, toFile);
        EXPECT_EQ(file.status, 0);
        EXPECT_EQ(file.out, "");
        EXPECT_EQ(file.err, echo);
        EXPECT_EQ(readFile(dir.file("out.bmp")), kNotOfSource);

        const RunResult pipe = notInto(dir, dist);
        EXPECT_EQ(pipe.status, 0);
        EXPECT_EQ(pipe.err, echo);
        EXPECT_EQ(pipe.out, std::string(kNotOfSource.begin(), kNotOfSource.end()));
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "out.bmp"}));
    }
}

// The temporary file is made in the directory of the file itself (not
// beside a link to it), and written and renamed there even when that
// directory is moved away during the run and a link to another put in
// its place: nothing reaches the other one.
TEST(E2eDestination, TheTemporaryFileStaysInTheDirectoryFoundFirst) {
    constexpr int kSide = 4096;  // a result of 64 MiB, long enough to be caught while it is written
    const Bytes result = filledBmp32(kSide, kSide, 0x00FFFFFF);
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
        TempDir dir;
        ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), kSide, kSide));
        for (const char* sub : {"links", "final", "elsewhere"}) ASSERT_EQ(mkdir(dir.file(sub).c_str(), 0755), 0);
        writeFile(dir.file("final/d.bmp"), Bytes(300, 9));
        ASSERT_EQ(symlink("../final/d.bmp", dir.file("links/l.bmp").c_str()), 0);

        Child child = startRastrel({"links/l.bmp", "=", "not", "a.bmp"}, {dir.path()});
        ASSERT_TRUE(child.started());
        if (!child.stopWhen([&] { return holdsTemporary(child.pid(), dir.file("final")); })) continue;  // done before it was seen
        caught = true;
        EXPECT_EQ(listDirectory(dir.file("links")), std::vector<std::string>{"l.bmp"});
        ASSERT_EQ(rename(dir.file("final").c_str(), dir.file("moved").c_str()), 0);
        ASSERT_EQ(symlink("elsewhere", dir.file("final").c_str()), 0);
        child.resume();
        const RunResult r = child.wait();

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(readFile(dir.file("moved/d.bmp")) == result);
        EXPECT_EQ(listDirectory(dir.file("moved")), std::vector<std::string>{"d.bmp"});
        EXPECT_EQ(listDirectory(dir.file("elsewhere")), std::vector<std::string>{});
        EXPECT_EQ(listDirectory(dir.file("links")), std::vector<std::string>{"l.bmp"});
    }
    EXPECT_TRUE(caught) << "no run was seen with its temporary file";
}

}  // namespace
