// Rastrel in pipelines: sources that are pipes, FIFOs, process
// substitutions, /dev/stdin or devices, and standard output as the
// destination. Everything goes through the built program and real pipes.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/any_bmp_bytes.h"
#include "support/platform_capabilities.h"
#include "support/run_program.h"

namespace {

constexpr std::int32_t kWidth = 5;
constexpr std::int32_t kHeight = 4;

// 5 x 4 pixels, each different, top row first; rows of 15 bytes padded to 16.
std::vector<std::uint32_t> picturePixels() {
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < std::uint32_t(kWidth * kHeight); ++i) {
        pixels.push_back((((i * 37 + 11) & 0xFF) << 16) | (((i * 53 + 7) & 0xFF) << 8) | ((i * 91 + 3) & 0xFF));
    }
    return pixels;
}

const Bytes kPicture = trueColorFile(24, kWidth, kHeight, picturePixels());
// The pixel rows end 117 bytes into the file: the last row has no padding to read.
constexpr std::uint32_t kPictureNeed = 54 + 3 * 16 + 15;

// The 32-bit file of f(pixel) for every pixel of the picture.
template <typename F>
Bytes resultOf(F f) {
    const std::vector<std::uint32_t> top = picturePixels();
    std::vector<std::uint32_t> bottomFirst;
    for (std::int32_t y = kHeight - 1; y >= 0; --y) {
        for (std::int32_t x = 0; x < kWidth; ++x) bottomFirst.push_back(f(top[std::size_t(y * kWidth + x)]));
    }
    return expectedBmp32(kWidth, kHeight, bottomFirst);
}

const Bytes kNotPicture = resultOf([](std::uint32_t p) { return ~p & 0x00FFFFFFu; });
const Bytes kAllWhite = resultOf([](std::uint32_t) { return 0x00FFFFFFu; });

// An 8-bit picture of 3 x 2 with a table of three colours, bottom row first in the file.
const Bytes kIndexed = indexedFile(8, 3, 2, {0x00112233, 0x00445566, 0x00778899}, {{0, 1, 2}, {2, 1, 0}});
const Bytes kNotIndexed =
    expectedBmp32(3, 2, {0x00EEDDCC, 0x00BBAA99, 0x00887766, 0x00887766, 0x00BBAA99, 0x00EEDDCC});

std::string notEcho(const std::string& dist, const std::string& src) {
    return concat("\n'", dist, "' = ~ '", src, "'\n\n");
}

// Runs a bash script in dir, with $R the rastrel of this build. A pipeline
// fails with its first failing command (pipefail).
RunResult shell(const TempDir& dir, const std::string& script, RunOptions options = {}) {
    options.workDir = dir.path();
    return runProgram("/usr/bin/env", {"env", "bash", "-c", "set -o pipefail\nR=$1\n" + script, "bash", RASTREL_BINARY},
                      options);
}

// A pipe that a child process fills with `bytes`, `piece` bytes at a time
// with a short pause after each piece. Its reading end stays open (and is
// inherited by the next program run) as path().
class SlowFeeder {
public:
    SlowFeeder(const Bytes& bytes, std::size_t piece) {
        int fds[2];
        if (pipe(fds) != 0) return;
        writer_ = fork();
        if (writer_ == 0) {
            close(fds[0]);
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                const std::size_t n = std::min(piece, bytes.size() - at);
                if (write(fds[1], bytes.data() + at, n) != ssize_t(n)) _exit(1);
                usleep(3000);
            }
            _exit(0);
        }
        close(fds[1]);
        readEnd_ = fds[0];
    }
    ~SlowFeeder() {
        if (readEnd_ >= 0) close(readEnd_);
        if (writer_ > 0) waitpid(writer_, nullptr, 0);
    }
    SlowFeeder(const SlowFeeder&) = delete;
    SlowFeeder& operator=(const SlowFeeder&) = delete;

    bool ok() const { return readEnd_ >= 0 && writer_ > 0; }
    std::string path() const { return "/dev/fd/" + std::to_string(readEnd_); }

private:
    int readEnd_ = -1;
    pid_t writer_ = -1;
};

TEST(E2ePipes, ASourceWrittenSlowlyInSmallPiecesIsReadToItsEnd) {
    struct Case {
        const char* name;
        const Bytes& source;
        const Bytes& result;
    };
    for (const Case& c : {Case{"24 bits", kPicture, kNotPicture}, Case{"8 bits", kIndexed, kNotIndexed}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SlowFeeder feeder(c.source, 7);
        ASSERT_TRUE(feeder.ok());
        const RunResult r = runRastrel({"o.bmp", "=", "not", feeder.path()}, {dir.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, notEcho("o.bmp", feeder.path()));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(dir.file("o.bmp")), c.result);
    }

    // Both sources of the image form from slow pipes: equal everywhere.
    TempDir dir;
    SlowFeeder first(kPicture, 7);
    SlowFeeder second(kPicture, 5);
    ASSERT_TRUE(first.ok() && second.ok());
    const RunResult r = runRastrel({"o.bmp", "=", first.path(), "cmp", second.path()}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, concat("\n'o.bmp' = '", first.path(), "' $ '", second.path(), "'\n\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("o.bmp")), kAllWhite);
}

// What came through the pipe is the file: its count is the size that every
// check and message uses, also where fewer bytes than that are held.
TEST(E2ePipes, WhatArrivesThroughAPipeIsTheFileAndItsSize) {
    Bytes padded = kPicture;
    padded.resize(kPicture.size() + 100000, 0xA5);  // read and counted, never held
    Bytes sizeImage = padded;
    putU32(sizeImage, 34, 5000);  // fits the counted size, not the bytes held

    struct Case {
        const char* name;
        std::string script;
        int status;
        std::string out;
        std::string err;
        Bytes result;  // o.bmp; none when it must not exist
    };
    const std::string echo = notEcho("o.bmp", "/dev/stdin");
    const std::vector<Case> cases = {
        {"the whole file", "cat a.bmp | \"$R\" o.bmp = not /dev/stdin", 0, echo, "", kNotPicture},
        {"bytes past the pixels", "cat padded.bmp | \"$R\" o.bmp = not /dev/stdin", 0, echo, "", kNotPicture},
        {"biSizeImage within the count", "cat sizeimage.bmp | \"$R\" o.bmp = not /dev/stdin", 0, echo, "",
         kNotPicture},
        {"biSizeImage past the count", "head -c 5053 sizeimage.bmp | \"$R\" o.bmp = not /dev/stdin", 1, "", "", {}},
        {"cut in the last row", "head -c 116 a.bmp | \"$R\" o.bmp = not /dev/stdin", 1, "",
         concat("Unexpected file size. 116, ", std::to_string(kPictureNeed), "\n"), {}},
        {"cut after the header", "head -c 55 a.bmp | \"$R\" o.bmp = not /dev/stdin", 1, "",
         concat("Unexpected file size. 55, ", std::to_string(kPictureNeed), "\n"), {}},
        {"the header alone", "head -c 54 a.bmp | \"$R\" o.bmp = not /dev/stdin", 1, "",
         "'/dev/stdin' file size erro. too small(54 Byte)\n", {}},
        {"cut in the header", "head -c 30 a.bmp | \"$R\" o.bmp = not /dev/stdin", 1, "",
         "'/dev/stdin' file size erro. too small(30 Byte)\n", {}},
        {"nothing", ": | \"$R\" o.bmp = not /dev/stdin", 1, "", "'/dev/stdin' file size erro. too small(0 Byte)\n",
         {}},
        {"not a picture", "printf 'P6\\n1 1\\n255\\n%060d' 0 | \"$R\" o.bmp = not /dev/stdin", 1, "", "", {}},
        {"a directory", "\"$R\" o.bmp = not adir", 1, "", "'adir' read error.\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("a.bmp"), kPicture);
        writeFile(dir.file("padded.bmp"), padded);
        writeFile(dir.file("sizeimage.bmp"), sizeImage);
        ASSERT_EQ(mkdir(dir.file("adir").c_str(), 0755), 0);
        const RunResult r = shell(dir, c.script);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        if (c.result.empty()) {
            EXPECT_FALSE(fileExists(dir.file("o.bmp")));
        } else {
            EXPECT_EQ(readFile(dir.file("o.bmp")), c.result);
        }
    }
}

// Once one byte past 2147483647 has come, reading stops: the rest of the
// stream is neither read nor held.
TEST(E2ePipes, ASourcePastTheLimitIsRefusedWithLittleMemory) {
    constexpr long kMaxRssKiB = 64 * 1024;
    const std::string tooLarge = " file size error. too large(2147483648 Byte)\n";
    TempDir dir;
    writeFile(dir.file("a.bmp"), kPicture);
    // A valid header, then zeros: 2147483649 bytes in all.
    writeFile(dir.file("head.bin"), Bytes(kPicture.begin(), kPicture.begin() + 54));

    const RunResult piped =
        shell(dir, "{ cat head.bin; head -c 2147483595 /dev/zero; } | \"$R\" o.bmp = not /dev/stdin");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, concat("'/dev/stdin'", tooLarge));
    EXPECT_LT(piped.maxRssKiB, kMaxRssKiB);

    // A device that never ends, as the first and as the second source.
    const RunResult zero = runRastrel({"o.bmp", "=", "not", "/dev/zero"}, {dir.path()});
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.out, "");
    EXPECT_EQ(zero.err, concat("'/dev/zero'", tooLarge));
    EXPECT_LT(zero.maxRssKiB, kMaxRssKiB);

    const RunResult second = runRastrel({"o.bmp", "=", "a.bmp", "cmp", "/dev/zero"}, {dir.path()});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "\n'o.bmp' = 'a.bmp' $ '/dev/zero'\n\n");
    EXPECT_EQ(second.err, concat("'/dev/zero'", tooLarge));
    EXPECT_LT(second.maxRssKiB, kMaxRssKiB);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "head.bin"}));
}

// The bytes held grow as they arrive: a header that promises 1.9 GB of
// pixels costs nothing until they come, and memory runs out only when they do.
TEST(E2ePipes, TheHeldBytesGrowAsTheyArrive) {
    TempDir dir;
    BmpFields big;
    big.biWidth = 30000;
    big.biHeight = 21000;
    writeFile(dir.file("head.bin"), headerBytes(big));
    RunOptions options;
    if (!kSanitizerMemory) options.addressSpaceLimit = 1024L * 1024 * 1024;

    const RunResult cut =
        shell(dir, "{ cat head.bin; head -c 1000 /dev/zero; } | \"$R\" o.bmp = not /dev/stdin", options);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "");
    EXPECT_EQ(cut.err, "Unexpected file size. 1054, 1890000054\n");

    if (kSanitizerMemory) GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
    if (kUserModeEmulator) GTEST_SKIP() << "a user-mode emulator applies no address-space limit";
    const RunResult full =
        shell(dir, "{ cat head.bin; head -c 1890000000 /dev/zero; } | \"$R\" o.bmp = not /dev/stdin", options);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out, "");
    EXPECT_EQ(full.err, "Couldn't allocate memory.\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"head.bin"});
}

TEST(E2ePipes, ProcessSubstitutionStandardInputAndFifos) {
    struct Case {
        const char* name;
        std::string script;
        int status;
        std::string out;  // a regular expression
        std::string err;
        Bytes result;
    };
    const std::string fd = "/dev/fd/[0-9]+";
    const std::vector<Case> cases = {
        {"process substitution", "\"$R\" o.bmp = not <(cat a.bmp)", 0, "\n'o.bmp' = ~ '" + fd + "'\n\n", "",
         kNotPicture},
        {"two process substitutions", "\"$R\" o.bmp = <(cat a.bmp) cmp <(cat a.bmp)", 0,
         "\n'o.bmp' = '" + fd + "' \\$ '" + fd + "'\n\n", "", kAllWhite},
        {"/dev/stdin from a pipe", "cat a.bmp | \"$R\" o.bmp = not /dev/stdin", 0, "\n'o.bmp' = ~ '/dev/stdin'\n\n",
         "", kNotPicture},
        {"/dev/stdin from a file", "\"$R\" o.bmp = not /dev/stdin < a.bmp", 0, "\n'o.bmp' = ~ '/dev/stdin'\n\n", "",
         kNotPicture},
        // The first source takes all that the pipe carries.
        {"/dev/stdin twice", "cat a.bmp | \"$R\" o.bmp = /dev/stdin cmp /dev/stdin", 1,
         "\n'o.bmp' = '/dev/stdin' \\$ '/dev/stdin'\n\n", "'/dev/stdin' file size erro. too small(0 Byte)\n", {}},
        {"a FIFO", "mkfifo f; cat a.bmp > f & \"$R\" o.bmp = not f", 0, "\n'o.bmp' = ~ 'f'\n\n", "", kNotPicture},
        // Read to its end and closed before the same FIFO is opened to
        // take the result; the reader below opens only then.
        {"a FIFO written in place",
         "mkfifo f\n"
         "\"$R\" f = not f > out.txt 2> err.txt &\n"
         "cat a.bmp > f\n"
         "timeout 60 cat f > o.bmp\n"
         "wait $!; st=$?\n"
         "cat out.txt; cat err.txt >&2; exit $st",
         0, "\n'f' = ~ 'f'\n\n", "", kNotPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("a.bmp"), kPicture);
        const RunResult r = shell(dir, c.script);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << r.out;
        EXPECT_EQ(r.err, c.err);
        if (c.result.empty()) {
            EXPECT_FALSE(fileExists(dir.file("o.bmp")));
        } else {
            EXPECT_EQ(readFile(dir.file("o.bmp")), c.result);
        }
        EXPECT_EQ(readFile(dir.file("a.bmp")), kPicture);
    }
}

// The echo leaves standard output to the picture where standard output is
// the destination, and stays there everywhere else.
TEST(E2ePipes, StandardOutputCarriesThePictureAlone) {
    if (!kPlatform.kernelLinks) GTEST_SKIP() << "/dev/stdout and /dev/fd/N lead into /proc, which only the Linux build follows";
    struct Case {
        const char* name;
        std::string script;
        std::string out;
        std::string err;
        const char* file;  // where the picture must be
    };
    const std::string echoStdout = notEcho("/dev/stdout", "a.bmp");
    const std::string echoFile = notEcho("o.bmp", "a.bmp");
    const std::vector<Case> cases = {
        {"/dev/stdout into a pipe", "\"$R\" /dev/stdout = not a.bmp | cat > got.bmp", "", echoStdout, "got.bmp"},
        {"/dev/fd/1 into a pipe", "\"$R\" /dev/fd/1 = not a.bmp | cat > got.bmp", "", notEcho("/dev/fd/1", "a.bmp"),
         "got.bmp"},
        {"pipes on both sides", "cat a.bmp | \"$R\" /dev/stdout = not /dev/stdin | cat > got.bmp", "",
         notEcho("/dev/stdout", "/dev/stdin"), "got.bmp"},
        {"/dev/stdout into a file", "\"$R\" /dev/stdout = not a.bmp > got.bmp", "", echoStdout, "got.bmp"},
        {"the destination is where standard output goes", "\"$R\" o.bmp = not a.bmp > o.bmp", "", echoFile, "o.bmp"},
        {"through a link", "ln -s o.bmp l.bmp; \"$R\" l.bmp = not a.bmp > o.bmp", "", notEcho("l.bmp", "a.bmp"),
         "o.bmp"},
        {"a FIFO that standard output is",
         "mkfifo f; cat f > got.bmp & \"$R\" f = not a.bmp > f; st=$?; wait; exit $st", "", notEcho("f", "a.bmp"),
         "got.bmp"},
        {"another file", "\"$R\" o.bmp = not a.bmp > log.txt; st=$?; cat log.txt; exit $st", echoFile, "", "o.bmp"},
        {"standard output a pipe, the destination a file", "\"$R\" o.bmp = not a.bmp | cat", echoFile, "", "o.bmp"},
        {"/dev/null", "\"$R\" /dev/null = not a.bmp > /dev/null", "", "", nullptr},
        {"/dev/stdout that is /dev/null", "\"$R\" /dev/stdout = not a.bmp > /dev/null", "", "", nullptr},
        {"descriptor 1 closed", "\"$R\" o.bmp = not a.bmp >&-", "", "", "o.bmp"},
        // The source then takes descriptor 1: it is still no standard output.
        {"descriptor 1 closed, the source in place", "cp a.bmp o.bmp; \"$R\" o.bmp = not o.bmp >&-", "", "",
         "o.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("a.bmp"), kPicture);
        const RunResult r = shell(dir, c.script);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        if (c.file != nullptr) {
            EXPECT_EQ(readFile(dir.file(c.file)), kNotPicture);
        }
        EXPECT_EQ(readFile(dir.file("a.bmp")), kPicture);
    }
}

std::string findTool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string path = std::string(dir) + name;
        if (fileExists(path)) return path;
    }
    return "";
}

// Each channel of p less 32, stopping at 0: sub :32.
std::uint32_t darker(std::uint32_t p) {
    std::uint32_t dark = 0;
    for (int shift : {16, 8, 0}) dark |= std::uint32_t(std::max(int((p >> shift) & 0xFF) - 32, 0)) << shift;
    return dark;
}

// The pipelines of the README and the man page, to and from other tools.
TEST(E2ePipes, ThePictureOnStandardOutputFeedsAnotherTool) {
    if (!kPlatform.kernelLinks) GTEST_SKIP() << "/dev/stdout and /dev/fd/N lead into /proc, which only the Linux build follows";
    if (findTool("bmptopnm").empty()) GTEST_SKIP() << "netpbm (bmptopnm) is not installed";
    TempDir dir;
    writeFile(dir.file("photo.bmp"), kPicture);
    std::string ppm = concat("P6\n", std::to_string(kWidth), " ", std::to_string(kHeight), "\n255\n");
    for (std::uint32_t p : picturePixels()) {
        for (int shift : {16, 8, 0}) ppm += char((darker(p) >> shift) & 0xFF);
    }
    const std::string echo = "\n'/dev/stdout' = 'photo.bmp' - 32 (0x20)\n\n";

    const RunResult r = shell(dir, "\"$R\" /dev/stdout = photo.bmp sub :32 | bmptopnm 2> tool.txt > dark.ppm");
    EXPECT_EQ(r.status, 0) << readText(dir.file("tool.txt"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, echo);
    EXPECT_EQ(readText(dir.file("dark.ppm")), ppm);

    if (findTool("pnmtopng").empty() || findTool("pngtopnm").empty()) return;
    const RunResult png =
        shell(dir, "rastrel() { \"$R\" \"$@\"; }\n"
                   "rastrel /dev/stdout = photo.bmp sub :32 | bmptopnm 2> /dev/null | pnmtopng > dark.png");
    EXPECT_EQ(png.status, 0);
    EXPECT_EQ(png.out, "");
    EXPECT_EQ(png.err, echo);
    const RunResult back = runProgram(findTool("pngtopnm"), {"pngtopnm", dir.file("dark.png")});
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.out, ppm);

    // And back in from the other tools, as the README shows.
    if (findTool("ppmtobmp").empty()) return;
    const RunResult in = shell(dir, "rastrel() { \"$R\" \"$@\"; }\n"
                                    "pngtopnm dark.png 2> /dev/null | ppmtobmp -bpp=24 2> /dev/null |"
                                    " rastrel neg.bmp = not /dev/stdin");
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(in.out, notEcho("neg.bmp", "/dev/stdin"));
    EXPECT_EQ(in.err, "");
    EXPECT_EQ(readFile(dir.file("neg.bmp")), resultOf([](std::uint32_t p) { return ~darker(p) & 0x00FFFFFFu; }));
}

// The echo is a report: with no reader for it (a pipe whose reader has
// gone before the run writes, one that reads nothing, a closed descriptor
// 1) the run goes on, writes its picture and ends with the status of the
// calculation, silent on the error stream. The reader is made to go first
// by the pause before the run.
TEST(E2ePipes, AnEchoNobodyReadsCostsNothing) {
    struct Case {
        const char* what;
        const char* script;
    };
    const Case cases[] = {
        {"| true", "( sleep 0.3; \"$R\" p.bmp = not photo.bmp; echo $? > status ) 2> err.txt | true"},
        {"| head -c0", "( sleep 0.3; \"$R\" p.bmp = not photo.bmp; echo $? > status ) 2> err.txt | head -c0"},
        {"descriptor 1 closed", "\"$R\" p.bmp = not photo.bmp >&- 2> err.txt; echo $? > status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("photo.bmp"), kPicture);
        const RunResult r = shell(dir, c.script);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readText(dir.file("status")), "0\n");
        EXPECT_EQ(readText(dir.file("err.txt")), "");
        EXPECT_EQ(readFile(dir.file("p.bmp")), kNotPicture);
    }
}

// The picture itself on a pipe whose reader goes: the run ends as cat
// ends there (with the same status), and leaves nothing behind.
TEST(E2ePipes, APictureNobodyReadsEndsTheRunAsCatEnds) {
    if (!kPlatform.kernelLinks) GTEST_SKIP() << "/dev/stdout leads into /proc, which only the Linux build follows";
    TempDir dir;
    // Large enough that no pipe takes the whole of it unread.
    writeFile(dir.file("big.bmp"), trueColorFile(24, 512, 512, std::vector<std::uint32_t>(512 * 512, 0x123456)));
    const RunResult r = shell(dir,
                              "( sleep 0.3; \"$R\" /dev/stdout = not big.bmp; echo $? > status ) 2> err.txt | true\n"
                              "( sleep 0.3; cat big.bmp; echo $? > cat-status ) | true\n"
                              "true");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string catStatus = readText(dir.file("cat-status"));
    EXPECT_NE(catStatus, "0\n");
    EXPECT_EQ(readText(dir.file("status")), catStatus);
    EXPECT_EQ(readText(dir.file("err.txt")), "\n'/dev/stdout' = ~ 'big.bmp'\n\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"big.bmp", "cat-status", "err.txt", "status"}));
}

// A socket's /dev/fd/N cannot be opened at all.
TEST(E2ePipes, ASocketIsNoSource) {
    TempDir dir;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const std::string name = "/dev/fd/" + std::to_string(sv[0]);
    ASSERT_EQ(write(sv[1], kPicture.data(), kPicture.size()), ssize_t(kPicture.size()));
    const RunResult r = runRastrel({"o.bmp", "=", "not", name}, {dir.path()});
    close(sv[0]);
    close(sv[1]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, concat("'", name, "' open error.\n"));
    EXPECT_FALSE(fileExists(dir.file("o.bmp")));
}

// --any-bmp's sources through pipes: an RLE stream (held whole, its end
// known only once it has come), slowly and in small pieces; a 124-byte
// header with bit fields of more than the header and a table's worth of
// bytes; and an RLE stream cut short, refused with its cause before the
// destination is made.
TEST(E2ePipes, AnyBmpSourcesThroughPipes) {
    TempDir dir;
    // 3 x 2, bottom row first: 1 1 2 / 0 0 0 (a row ended early, its rest entry 0).
    const std::vector<std::uint32_t> lut = {0x00102030, 0x00405060, 0x00708090};
    const Bytes rle = anyBmpFile({.width = 3, .height = 2, .bits = 8, .compression = 1, .table = lut,
                                  .pixels = {2, 1, 1, 2, 0, 0, 0, 0, 0, 1}});
    const Bytes notRle = expectedBmp32(3, 2, {0x00BFAF9F, 0x00BFAF9F, 0x008F7F6F, 0x00EFDFCF, 0x00EFDFCF, 0x00EFDFCF});
    std::vector<std::uint32_t> words;
    for (std::uint32_t i = 0; i < 600; ++i) words.push_back(0x00FF00FFu * (i & 1) | i);
    const Bytes fields = anyBmpFile({.infoSize = 124, .width = 600, .height = 1, .bits = 32, .compression = 3,
                                     .masks = {0xFF, 0xFF00, 0xFF0000, 0}, .pixels = packedRows(32, {words})});
    std::vector<std::uint32_t> swapped;
    for (std::uint32_t w : words) swapped.push_back(~((w & 0xFF) << 16 | (w & 0xFF00) | (w >> 16 & 0xFF)) & 0x00FFFFFF);
    writeFile(dir.file("fields.bmp"), fields);

    SlowFeeder slow(rle, 3);
    ASSERT_TRUE(slow.ok());
    const RunResult r = runRastrel({"--any-bmp", "o.bmp", "=", "not", slow.path()}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("o.bmp")), notRle);

    const RunResult f = shell(dir, "cat fields.bmp | \"$R\" --any-bmp f.bmp = not /dev/stdin");
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(readFile(dir.file("f.bmp")), expectedBmp32(600, 1, swapped));

    Bytes cut = rle;
    cut.resize(cut.size() - 4);  // the end of the first row's code and the rest
    writeFile(dir.file("cut.bmp"), cut);
    const RunResult c = shell(dir, "cat cut.bmp | \"$R\" --any-bmp c.bmp = not /dev/stdin");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err, concat("'/dev/stdin' is shorter than its RLE pixels: its ", std::to_string(cut.size()),
                            " bytes end before their end-of-picture code.\n"));
    EXPECT_FALSE(fileExists(dir.file("c.bmp")));
}

}  // namespace
