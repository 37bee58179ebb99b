// A refusal that has no message of its own, seen by a person: with standard
// error on a terminal the run adds one line with the cause and the way out;
// with it on a pipe or a file, both streams are what they always were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/any_bmp_bytes.h"
#include "support/bmp_bytes.h"
#include "support/pseudo_terminal.h"
#include "support/run_program.h"

namespace {

// A shell that starts the program with its standard error opened by name,
// as "2>NAME" opens it, and, with a file to feed, its standard input a pipe
// from that file: sh -c SCRIPT PROGRAM ERROR FEED WORDS...
const char* const kErrorTo =
    "e=$1; f=$2; shift 2; if [ -n \"$f\" ]; then cat \"$f\" | \"$0\" \"$@\" 2>\"$e\"; else exec \"$0\" \"$@\" 2>\"$e\"; fi";

RunResult runWithErrorTo(const std::string& error, const std::vector<std::string>& words, const std::string& dir,
                         const std::string& feed = "") {
    std::vector<std::string> args = {"sh", "-c", kErrorTo, RASTREL_BINARY, error, feed};
    args.insert(args.end(), words.begin(), words.end());
    return runProgram("/bin/sh", args, {dir});
}

Bytes withBody(const BmpFields& f, std::size_t bodyBytes) { return bmpFile(f, Bytes(bodyBytes, 0)); }

Bytes rle8File() {
    // One row of two pixels: a run of 2 of entry 1, the end of the picture.
    return anyBmpFile({.width = 2, .bits = 8, .compression = 1, .table = {0x000000, 0xFFFFFF},
                       .pixels = {0x02, 0x01, 0x00, 0x01}});
}

struct Silent {
    std::string what;
    Bytes file;
    std::string line;  // what the terminal shows, the file named "f.bmp"
};

// A file of each kind of header the plain reader refuses without a word.
// (The first kind, no header at all, is a file of 54 bytes or fewer, which
// the size test refuses with its message before any header is looked at.)
std::vector<Silent> silentFiles() {
    std::vector<Silent> cases;
    Bytes png(80, 0);
    const Bytes pngMagic = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::copy(pngMagic.begin(), pngMagic.end(), png.begin());
    cases.push_back({"PNG", png,
                     "'f.bmp' is not a BMP file (it looks like a PNG picture): rastrel --explain 'f.bmp' gives a way out.\n"});
    cases.push_back({"text", Bytes(80, 'x'),
                     "'f.bmp' is not a BMP file (it does not start with \"BM\"): rastrel --explain 'f.bmp' gives a way "
                     "out.\n"});
    BmpFields f;
    f.bfReserved1 = 7;
    cases.push_back({"reserved", withBody(f, 4),
                     "'f.bmp' has a reserved word in its header that is not 0: rastrel --any-bmp reads it.\n"});
    f = {};
    f.biPlanes = 3;
    cases.push_back({"planes", withBody(f, 4), "'f.bmp' has 3 planes in its header, not 1: rastrel --any-bmp reads it.\n"});
    cases.push_back({"RLE8", rle8File(), "'f.bmp' is compressed with RLE8: rastrel --any-bmp reads it.\n"});
    cases.push_back({"RLE4",
                     anyBmpFile({.width = 2, .bits = 4, .compression = 2, .table = {0x000000, 0xFFFFFF},
                                 .pixels = {0x02, 0x10, 0x00, 0x01}}),
                     "'f.bmp' is compressed with RLE4: rastrel --any-bmp reads it.\n"});
    cases.push_back({"bit fields",
                     anyBmpFile({.bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}, .pixels = {1, 2, 3, 0}}),
                     "'f.bmp' has its pixels laid out by bit masks (BI_BITFIELDS): rastrel --any-bmp reads it.\n"});
    for (auto [code, said] : std::vector<std::pair<std::uint32_t, std::string>>{
             {4, "holds a JPEG picture"}, {5, "holds a PNG picture"}, {7, "has compression 7, which no BMP reader knows"}}) {
        f = {};
        f.biCompression = code;
        cases.push_back({said, withBody(f, 8), "'f.bmp' " + said + ": rastrel --explain 'f.bmp' gives a way out.\n"});
    }
    f = {};
    f.biSizeImage = 1000;
    cases.push_back({"biSizeImage past the end", withBody(f, 4),
                     "'f.bmp' is shorter than its header says: it has 58 bytes, its pixels end at byte 1054: rastrel "
                     "--any-bmp reads it.\n"});
    f = {};
    f.biWidth = 4;
    f.biHeight = 4;
    f.biSizeImage = 8;
    cases.push_back({"biSizeImage below the pixels", withBody(f, 48),
                     "'f.bmp' has a biSizeImage (8) smaller than its pixels: rastrel --any-bmp reads it.\n"});
    f = {};
    f.bfOffBits = 58;
    cases.push_back({"a gap before 24-bit pixels", withBody(f, 8),
                     "'f.bmp' has a colour table or a gap before its 24-bit pixels: rastrel --any-bmp reads it.\n"});
    cases.push_back({"124-byte header, 24 bits", anyBmpFile({.infoSize = 124, .bits = 24, .pixels = {1, 2, 3, 0}}),
                     "'f.bmp' has the 124-byte header (BITMAPV5HEADER): rastrel --any-bmp reads it.\n"});
    cases.push_back({"108-byte header, 32 bits", anyBmpFile({.infoSize = 108, .bits = 32, .pixels = {1, 2, 3, 0}}),
                     "'f.bmp' has the 108-byte header (BITMAPV4HEADER): rastrel --any-bmp reads it.\n"});
    cases.push_back({"OS/2 1.x header, 24 bits", anyBmpFile({.infoSize = 12, .width = 4, .height = 4, .bits = 24, .pixels = Bytes(48, 9)}),
                     "'f.bmp' has the 12-byte OS/2 1.x header (BITMAPCOREHEADER): rastrel --any-bmp reads it.\n"});
    return cases;
}

}  // namespace

TEST(E2eTerminal, EachSilentRefusalSaysItsCauseAndAWayOut) {
    PseudoTerminal pty;
    if (!pty.missing.empty()) GTEST_SKIP() << "no pseudo-terminal can be opened here: " << pty.missing;
    ASSERT_TRUE(pty.makeRaw());
    TempDir dir;
    for (const Silent& c : silentFiles()) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("f.bmp"), c.file);
        const RunResult r = runWithErrorTo(pty.slaveName, {"o.bmp", "=", "f.bmp", "add", ":1"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(pty.shown(), c.line);
        // The way out that the line names is true of the file.
        const bool anyBmp = c.line.find("--any-bmp reads it") != std::string::npos;
        EXPECT_EQ(runRastrel({"--any-bmp", "o.bmp", "=", "f.bmp", "add", ":1"}, {dir.path()}).status, anyBmp ? 0 : 1);
        EXPECT_EQ(fileExists(dir.file("o.bmp")), anyBmp);
        std::filesystem::remove(dir.file("o.bmp"));
    }
}

// On a pipe and in a file the refusals stay silent, as scripts have always
// had them: nothing on either stream, status 1.
TEST(E2eTerminal, OffATerminalTheRefusalsStaySilent) {
    TempDir dir;
    for (const Silent& c : silentFiles()) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("f.bmp"), c.file);
        const std::vector<std::string> words = {"o.bmp", "=", "f.bmp", "add", ":1"};
        const RunResult piped = runRastrel(words, {dir.path()});
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.rawOut, "");
        EXPECT_EQ(piped.rawErr, "");
        const RunResult filed = runWithErrorTo(dir.file("err.txt"), words, dir.path());
        EXPECT_EQ(filed.status, 1);
        EXPECT_EQ(filed.rawOut, "");
        EXPECT_EQ(readText(dir.file("err.txt")), "");
    }
    writeFile(dir.file("wide.bmp"), trueColorFile(24, 2, 1, {0, 0}));
    writeFile(dir.file("tall.bmp"), trueColorFile(24, 1, 2, {0, 0}));
    const RunResult sizes = runRastrel({"o.bmp", "=", "wide.bmp", "add", "tall.bmp"}, {dir.path()});
    EXPECT_EQ(sizes.status, 1);
    EXPECT_EQ(sizes.rawOut, "\n'o.bmp' = 'wide.bmp' + 'tall.bmp'\n\n");
    EXPECT_EQ(sizes.rawErr, "");
    const RunResult filed = runWithErrorTo(dir.file("err.txt"), {"o.bmp", "=", "wide.bmp", "add", "tall.bmp"}, dir.path());
    EXPECT_EQ(filed.rawOut, sizes.rawOut);
    EXPECT_EQ(readText(dir.file("err.txt")), "");
}

// Two sizes, after the echo; a second source refused after the echo; a
// stream, which is never opened again (a FIFO would wait for a writer that
// is gone); and refusals with a message of their own, which get no line.
TEST(E2eTerminal, TheLineFollowsTheEchoAndNeverReadsAStreamAgain) {
    PseudoTerminal pty;
    if (!pty.missing.empty()) GTEST_SKIP() << "no pseudo-terminal can be opened here: " << pty.missing;
    ASSERT_TRUE(pty.makeRaw());
    TempDir dir;
    writeFile(dir.file("wide.bmp"), trueColorFile(24, 2, 1, {0, 0}));
    writeFile(dir.file("tall.bmp"), trueColorFile(24, 1, 2, {0, 0}));
    writeFile(dir.file("rle.bmp"), rle8File());
    Bytes png(80, 0);
    const Bytes pngMagic = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::copy(pngMagic.begin(), pngMagic.end(), png.begin());
    writeFile(dir.file("png.bmp"), png);
    BmpFields four;
    four.biBitCount = 4;
    writeFile(dir.file("four.bmp"), withBody(four, 8));

    struct Run {
        std::string what;
        std::vector<std::string> words;
        std::string feed;  // a file piped into standard input
        std::string out;
        std::string shown;
    };
    const std::vector<Run> runs = {
        {"two sizes", {"o.bmp", "=", "wide.bmp", "add", "tall.bmp"}, "", "\n'o.bmp' = 'wide.bmp' + 'tall.bmp'\n\n",
         "The two sources differ in size: 'wide.bmp' is 2 x 1, 'tall.bmp' is 1 x 2 pixels; crop or scale one to the "
         "size of the other.\n"},
        {"two sizes, --any-bmp", {"--any-bmp", "o.bmp", "=", "tall.bmp", "sub", "wide.bmp"}, "",
         "\n'o.bmp' = 'tall.bmp' - 'wide.bmp'\n\n",
         "The two sources differ in size: 'tall.bmp' is 1 x 2, 'wide.bmp' is 2 x 1 pixels; crop or scale one to the "
         "size of the other.\n"},
        {"the second source", {"o.bmp", "=", "wide.bmp", "or", "rle.bmp"}, "", "\n'o.bmp' = 'wide.bmp' | 'rle.bmp'\n\n",
         "'rle.bmp' is compressed with RLE8: rastrel --any-bmp reads it.\n"},
        {"a pipe", {"o.bmp", "=", "not", "/dev/stdin"}, dir.file("rle.bmp"), "",
         "'/dev/stdin' is compressed with RLE8: rastrel --explain --any-bmp, fed the same input, says whether "
         "--any-bmp reads it.\n"},
        {"a pipe that is no BMP", {"o.bmp", "=", "not", "/dev/stdin"}, dir.file("png.bmp"), "",
         "'/dev/stdin' is not a BMP file (it looks like a PNG picture): rastrel --explain, fed the same input, gives a "
         "way out.\n"},
        {"a message of its own", {"o.bmp", "=", "not", "four.bmp"}, "", "", "Unsupported bit count. 4\n"},
        {"--any-bmp's message", {"--any-bmp", "o.bmp", "=", "not", "png.bmp"}, "", "",
         "'png.bmp' is not a BMP file: it looks like a PNG picture.\n"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const RunResult r = runWithErrorTo(pty.slaveName, run.words, dir.path(), run.feed);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, run.out);
        EXPECT_EQ(pty.shown(), run.shown);
    }
    EXPECT_FALSE(fileExists(dir.file("o.bmp")));

    // A FIFO whose writer has gone once the run has read it: opened again,
    // it would wait for another; the timeout ends such a wait.
    const RunResult fifo = runProgram(
        "/bin/sh",
        {"sh", "-c",
         "cd \"$2\" && mkfifo p && { cat rle.bmp > p & } && timeout 20 \"$0\" o.bmp = p add :1 2>\"$1\"; s=$?; wait; "
         "exit $s",
         RASTREL_BINARY, pty.slaveName, dir.path()});
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(pty.shown(),
              "'p' is compressed with RLE8: rastrel --explain --any-bmp, fed the same input, says whether --any-bmp "
              "reads it.\n");
}
