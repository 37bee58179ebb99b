// Two ways a run goes on where the system offers less: a file written in
// place on a file system that cannot reserve room, and a source that is a
// terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/platform_capabilities.h"
#include "support/bmp_bytes.h"
#include "support/pseudo_terminal.h"
#include "support/run_program.h"

namespace {

// A 24-bit 5 x 3 picture whose bytes hold no terminal control character
// (all of them are 0x0A or at least 0x10, none 0x7F), and the not of it.
Bytes quietPicture() {
    BmpFields f;
    f.biWidth = 5;
    f.biHeight = 3;
    Bytes body;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            body.push_back(std::uint8_t(0x20 + 16 * x + y));
            body.push_back(std::uint8_t(0x41 + x));
            body.push_back(std::uint8_t(0x60 + 3 * y));
        }
        body.push_back(0x30);  // the row's padding: 15 bytes to 16
    }
    return bmpFile(f, body);
}

Bytes notOf(const Bytes& picture) {
    BmpFields f;
    f.biWidth = 5;
    f.biHeight = 3;
    f.biBitCount = 32;
    f.biSizeImage = 5 * 3 * 4;
    Bytes body;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const std::size_t at = 54 + std::size_t(y) * 16 + std::size_t(x) * 3;
            for (int c = 0; c < 3; ++c) body.push_back(std::uint8_t(~picture[at + std::size_t(c)]));
            body.push_back(0);
        }
    }
    return bmpFile(f, body);
}

}  // namespace

// The reservation is asked for, fails as a file system without it fails
// (EOPNOTSUPP), and the file is written all the same, in place, hard links
// and all.
TEST(E2eFallbacks, AFileSystemWithoutReservationsIsWrittenInPlaceAllTheSame) {
    if (!kPlatform.reservesRoom) GTEST_SKIP() << "this build never reserves room";
    if (kUserModeEmulator) GTEST_SKIP() << "a preloaded library would reach the emulator, not the program it runs";
    if (std::string(RASTREL_NO_FALLOCATE).empty()) {
        GTEST_SKIP() << "the program is linked static: a preloaded library reaches none of its calls";
    }
    TempDir dir;
    const Bytes picture = quietPicture();
    writeFile(dir.file("a.bmp"), picture);
    writeFile(dir.file("d.bmp"), Bytes(500, 0x77));
    ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
    const std::string log = dir.file("calls.log");
    const RunResult r = runProgram("/usr/bin/env", {"env", "LD_PRELOAD=" RASTREL_NO_FALLOCATE,
                                                    "RASTREL_NO_FALLOCATE_LOG=" + log,
                                                    "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0",
                                                    RASTREL_BINARY, "d.bmp", "=", "not", "a.bmp"},
                                   {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readText(log), "fallocate\n");
    EXPECT_EQ(readFile(dir.file("d.bmp")), notOf(picture));
    EXPECT_EQ(readFile(dir.file("twin.bmp")), notOf(picture));
}

// A terminal is read like a pipe: to its end (the end-of-file character at
// the start of a line), the bytes that came being its size.
TEST(E2eFallbacks, ATerminalIsReadToItsEnd) {
    PseudoTerminal pty;
    if (!pty.missing.empty()) GTEST_SKIP() << "no pseudo-terminal can be opened here: " << pty.missing;
    const int master = pty.master;
    const int fd = pty.slave;
    const std::string& slave = pty.slaveName;
    // Lines as typed, but no byte changed on the way: no echo, no signals,
    // no mapping of carriage returns, no erase or kill characters.
    termios t {};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = ICANON;
    for (cc_t& c : t.c_cc) c = _POSIX_VDISABLE;
    t.c_cc[VEOF] = 0x04;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);

    TempDir dir;
    const Bytes picture = quietPicture();
    Bytes typed = picture;
    typed.push_back(0x04);  // ends the last line
    typed.push_back(0x04);  // at the start of a line: the end of the file
    ASSERT_EQ(write(master, typed.data(), typed.size()), ssize_t(typed.size()));
    const RunResult r = runRastrel({"d.bmp", "=", "not", slave}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n'd.bmp' = ~ '" + slave + "'\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("d.bmp")), notOf(picture));

    // A terminal that ends early gives the bytes that came as its size.
    const Bytes half(picture.begin(), picture.begin() + 80);
    Bytes cut = half;
    cut.push_back(0x04);
    cut.push_back(0x04);
    ASSERT_EQ(write(master, cut.data(), cut.size()), ssize_t(cut.size()));
    const RunResult shortRun = runRastrel({"e.bmp", "=", "not", slave}, {dir.path()});
    EXPECT_EQ(shortRun.status, 1);
    EXPECT_EQ(shortRun.err, "Unexpected file size. 80, 101\n");
    EXPECT_FALSE(fileExists(dir.file("e.bmp")));
}
