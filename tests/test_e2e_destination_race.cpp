// A destination written in place is judged by the file that is opened: one
// that another program swaps for a FIFO, a directory or another file after
// the run looked at it is refused at once, with nothing waiting and
// nothing touched. The swap is made inside the run's own open, by a
// preloaded library (support/swap_destination.cpp).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/pictures.h"
#include "support/run_program.h"

namespace {

const Bytes& source() {
    static const Bytes picture = randomPicture(PictureShape{24, 21, 13, false, 0, false, 3});
    return picture;
}

}  // namespace

TEST(E2eDestinationRace, ADestinationSwappedBeforeItsOpenIsRefusedUntouched) {
    if (std::string(RASTREL_SWAP_DESTINATION).empty()) GTEST_SKIP() << "no preloaded library in this build";
    struct Case {
        const char* what;
        const char* dist;  // a.bmp is the source; d.bmp another file; each with a second link
        int kind;          // what is swapped in: 0 a FIFO, 1 a directory, 2 another file
    };
    const Case cases[] = {
        {"a FIFO nobody reads", "d.bmp", 0},
        {"a directory", "d.bmp", 1},
        {"another file", "d.bmp", 2},
        {"another file, for the source itself", "a.bmp", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes old(400, 0x5A);
        const Bytes other(700, 0xC3);
        writeFile(dir.file("a.bmp"), source());
        writeFile(dir.file("d.bmp"), old);
        // Two links: the destination is written in place, after an open of its own.
        ASSERT_EQ(link(dir.file("a.bmp").c_str(), dir.file("a-twin.bmp").c_str()), 0);
        ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("d-twin.bmp").c_str()), 0);
        const std::string with = dir.file("swap-in");
        if (c.kind == 0) {
            ASSERT_EQ(mkfifo(with.c_str(), 0644), 0);
        }
        if (c.kind == 1) {
            ASSERT_EQ(mkdir(with.c_str(), 0755), 0);
        }
        if (c.kind == 2) writeFile(with, other);
        const std::string log = dir.file("swap.log");
        // A run that waits is stopped after a while: its status then says so.
        const RunResult r = runProgram(
            "/usr/bin/env",
            {"env", "LD_PRELOAD=" RASTREL_SWAP_DESTINATION, "RASTREL_SWAP_NAME=" + std::string(c.dist),
             "RASTREL_SWAP_WITH=" + with, "RASTREL_SWAP_LOG=" + log,
             "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0", "timeout", "10", RASTREL_BINARY, c.dist, "=",
             "a.bmp", "add", ":1"},
            {dir.path()});
        EXPECT_EQ(readText(log), "swapped\n");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "File '" + std::string(c.dist) + "' cannot create.\n");
        // The old file under its other name, the source, and what was swapped in: all as they were.
        EXPECT_EQ(readFile(dir.file("a-twin.bmp")), source());
        if (std::string(c.dist) == "d.bmp") {
            EXPECT_EQ(readFile(dir.file("d-twin.bmp")), old);
        }
        struct stat st {};
        ASSERT_EQ(lstat(dir.file(c.dist).c_str(), &st), 0);
        if (c.kind == 0) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }
        if (c.kind == 1) {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        }
        if (c.kind == 2) {
            EXPECT_EQ(readFile(dir.file(c.dist)), other);
        }
        EXPECT_FALSE(hasTemporary(dir.path()));
    }
}

// The echo chose standard output because the name led elsewhere; a link to
// standard output's own file swapped in before the destination is found
// would put the echo in front of the picture: refused, the file untouched.
TEST(E2eDestinationRace, ADestinationSwappedForStandardOutputAfterTheEchoIsRefused) {
    if (std::string(RASTREL_SWAP_DESTINATION).empty()) GTEST_SKIP() << "no preloaded library in this build";
    TempDir dir;
    writeFile(dir.file("a.bmp"), source());
    writeFile(dir.file("d.bmp"), Bytes(400, 0x5A));
    const std::string with = dir.file("swap-in");
    ASSERT_EQ(symlink(dir.file("out.txt").c_str(), with.c_str()), 0);
    const std::string log = dir.file("swap.log");
    RunOptions options;
    options.workDir = dir.path();
    options.stdoutFile = dir.file("out.txt");
    const RunResult r = runProgram(
        "/usr/bin/env",
        {"env", "LD_PRELOAD=" RASTREL_SWAP_DESTINATION, "RASTREL_SWAP_ON=stat", "RASTREL_SWAP_NAME=d.bmp",
         "RASTREL_SWAP_WITH=" + with, "RASTREL_SWAP_LOG=" + log, "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0",
         RASTREL_BINARY, "d.bmp", "=", "a.bmp", "add", ":1"},
        options);
    EXPECT_EQ(readText(log), "swapped\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "File 'd.bmp' cannot create.\n");
    EXPECT_EQ(readText(dir.file("out.txt")), "\n'd.bmp' = 'a.bmp' + 1 (0x1)\n\n");
    EXPECT_FALSE(hasTemporary(dir.path()));
}

// A destination that is a mount point of its own is filled from the
// finished temporary file, opened again by its name: another file put at
// that name meanwhile is not what gets copied. The destination keeps its
// old bytes and the run says it cannot create it.
TEST(E2eDestinationRace, AFileSwappedForTheTemporaryOneIsNotCopiedIntoAMountPoint) {
    if (std::string(RASTREL_SWAP_DESTINATION).empty()) GTEST_SKIP() << "no preloaded library in this build";
    TempDir dir;
    writeFile(dir.file("a.bmp"), source());
    const Bytes old(300, 9);
    writeFile(dir.file("backing.bmp"), old);
    writeFile(dir.file("d.bmp"), Bytes(10, 1));
    const Bytes planted(500, 0x77);
    writeFile(dir.file("planted"), planted);
    if (mount(dir.file("backing.bmp").c_str(), dir.file("d.bmp").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here (needs root and a mount namespace that allows it)";
    }
    const std::string log = dir.file("swap.log");
    RunOptions options;
    options.workDir = dir.path();
    const RunResult r = runProgram(
        "/usr/bin/env",
        {"env", "LD_PRELOAD=" RASTREL_SWAP_DESTINATION, "RASTREL_SWAP_ON=reopen", "RASTREL_SWAP_WITH=" + dir.file("planted"),
         "RASTREL_SWAP_LOG=" + log, "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0", RASTREL_BINARY, "d.bmp",
         "=", "not", "a.bmp"},
        options);
    const Bytes seen = readFile(dir.file("d.bmp"));
    umount2(dir.file("d.bmp").c_str(), MNT_DETACH);
    EXPECT_EQ(readText(log), "swapped\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "File 'd.bmp' cannot create.\n");
    EXPECT_EQ(seen, old);
    EXPECT_EQ(readFile(dir.file("backing.bmp")), old);
}
