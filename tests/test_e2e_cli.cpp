// The built program's command line: every refusal prints the usage text, and
// every accepted shape echoes the calculation in its own format.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) line += concat("[", w, "]");
    return line;
}

// A directory with two 2 x 1 sources and an old destination.
struct Workspace {
    TempDir dir;
    const Bytes a = trueColorFile(24, 2, 1, {0x00102030, 0x00FFFFFF});
    const Bytes b = trueColorFile(32, 2, 1, {0x00102030, 0xFFFFFFFF});
    const Bytes old = Bytes(60, 0x33);
    Workspace() {
        writeFile(dir.file("a.bmp"), a);
        writeFile(dir.file("b.bmp"), b);
        writeFile(dir.file("d.bmp"), old);
        writeFile(dir.file(":5"), a);
    }
};

TEST(E2eCommandLine, RefusalsPrintTheUsageTextAndTouchNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"d.bmp"},
        {"d.bmp", "="},
        {"d.bmp", "=", "not"},
        {"d.bmp", "=", "a.bmp", "add", "b.bmp", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "add", "b.bmp", "b.bmp", "b.bmp"},
        {"d.bmp", "==", "not", "a.bmp"},
        {"d.bmp", "=a", "not", "a.bmp"},
        {"d.bmp", "", "not", "a.bmp"},
        {"d.bmp", "is", "a.bmp", "add", "b.bmp"},
        {"d.bmp", "=", "and", "a.bmp"},
        {"d.bmp", "=", "set", "a.bmp"},
        {"d.bmp", "=", "xor", "a.bmp"},
        {"d.bmp", "=", "a.bmp", "not", "b.bmp"},
        {"d.bmp", "=", "and", "a.bmp", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "xor", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "nand", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "ad", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "set", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "set", ""},
        {"d.bmp", "=", "a.bmp", "cmp", ":"},
        {"d.bmp", "=", "a.bmp", "set", ":"},
        {"d.bmp", "=", "a.bmp", "cmp", ":0x"},
        {"d.bmp", "=", "a.bmp", "cmp", ":0X1F"},
        {"d.bmp", "=", "a.bmp", "cmp", ":0x123456789"},
        {"d.bmp", "=", "a.bmp", "cmp", ":ff"},
        {"d.bmp", "=", "a.bmp", "cmp", ":-5"},
        {"d.bmp", "=", "a.bmp", "cmp", ":+5"},
        {"d.bmp", "=", "a.bmp", "cmp", ":1 2"},
        {"d.bmp", "=", "a.bmp", "set", ":4294967296"},
        {"d.bmp", "=", "a.bmp", "set", ":99999999999999999999"},
    };
    for (const auto& words : cases) {
        Workspace w;
        const RunResult r = runRastrel(words, {w.dir.path()});
        EXPECT_EQ(r.status, 1) << joined(words);
        EXPECT_EQ(r.out, "") << joined(words);
        EXPECT_EQ(r.err, kUsageText) << joined(words);
        EXPECT_EQ(readFile(w.dir.file("d.bmp")), w.old) << joined(words);
        EXPECT_EQ(w.dir.list(), (std::vector<std::string>{":5", "a.bmp", "b.bmp", "d.bmp"})) << joined(words);
    }
}

TEST(E2eCommandLine, TheUsageTextByteForByte) {
    // Written out once more here, apart from the shared copy, as the user sees it.
    const std::string usage = std::string("\n\n") +
        "Usage: Rastrel  dist.bmp = { OPE1 src.bmp | src1.bmp OPE2 {src2.bmp|:NUMBER} }\n\n" +
        "          dist.bmp = not src.bmp \n" +
        "          dist.bmp = src1.bmp {and|or|exor|add|sub|mul|div|cmp} {src2.bmp|:NUMBER}\n" +
        "          dist.bmp = src1.bmp set :NUMBER\n" + "\n" +
        "          ( no-compressed Windows BMP file format. \"NOT OS2 format\")\n\n" +
        "          NUMBER data format -> ':' +  digit[,digit,digit,..]\n" +
        "          NUMBER data format -> ':' +  0x[,xdigit,xdigit,...]\n" +
        "                            Ex.  :123456, :0x00f0f0f0  (from 0 to 16777215 0xffffff)\n\n";
    EXPECT_EQ(usage, kUsageText);
    const RunResult r = runRastrel({"x"});
    EXPECT_EQ(r.err, usage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
}

struct EchoCase {
    std::vector<std::string> words;
    const char* echo;
};

TEST(E2eCommandLine, EchoOfTheWholePixelCalculations) {
    const EchoCase cases[] = {
        {{"d.bmp", "=", "not", "a.bmp"}, "\n'd.bmp' = ~ 'a.bmp'\n\n"},
        {{"d.bmp", "=", "NoT", "a.bmp"}, "\n'd.bmp' = ~ 'a.bmp'\n\n"},
        {{"d.bmp", "=", "a.bmp", "cmp", "b.bmp"}, "\n'd.bmp' = 'a.bmp' $ 'b.bmp'\n\n"},
        {{"d.bmp", "=", "a.bmp", "CMP", ":123"}, "\n'd.bmp' = 'a.bmp' $ 123 (0x7B)\n\n"},
        {{"d.bmp", "=", "a.bmp", "set", ":5"}, "\n'd.bmp' = 'a.bmp' @ 5 (0x5)\n\n"},
        {{"d.bmp", "=", "a.bmp", "set", ":0x00f0f0f0"}, "\n'd.bmp' = 'a.bmp' @ 15790320 (0xF0F0F0)\n\n"},
        {{"d.bmp", "=", "a.bmp", "set", ":16777216"}, "\n'd.bmp' = 'a.bmp' @ 16777216 (0x1000000)\n\n"},
        {{"d.bmp", "=", "a.bmp", "set", ":0xffffffff"}, "\n'd.bmp' = 'a.bmp' @ -1 (0xFFFFFFFF)\n\n"},
        {{"d.bmp", "=", "a.bmp", "set", ":4294967295"}, "\n'd.bmp' = 'a.bmp' @ -1 (0xFFFFFFFF)\n\n"},
        {{"d.bmp", "=", "a.bmp", "set", ":2147483648"}, "\n'd.bmp' = 'a.bmp' @ -2147483648 (0x80000000)\n\n"},
        {{"d.bmp", "=", "a.bmp", "set", ":0"}, "\n'd.bmp' = 'a.bmp' @ 0 (0x0)\n\n"},
        {{"d.bmp", "=", "a.bmp", "set", ":007"}, "\n'd.bmp' = 'a.bmp' @ 7 (0x7)\n\n"},
        {{"d.bmp", "=", "a.bmp", "cmp", ":0x1F"}, "\n'd.bmp' = 'a.bmp' $ 31 (0x1F)\n\n"},
        // An empty fifth word: the NUMBER form with -1.
        {{"d.bmp", "=", "a.bmp", "cmp", ""}, "\n'd.bmp' = 'a.bmp' $ -1 (0xFFFFFFFF)\n\n"},
        // Sources whose names begin with ':' are files.
        {{"d.bmp", "=", "not", ":5"}, "\n'd.bmp' = ~ ':5'\n\n"},
        {{"d.bmp", "=", ":5", "cmp", ":5"}, "\n'd.bmp' = ':5' $ 5 (0x5)\n\n"},
        {{"d.bmp", "=", "a.bmp", "cmp", ":5"}, "\n'd.bmp' = 'a.bmp' $ 5 (0x5)\n\n"},
    };
    for (const EchoCase& c : cases) {
        Workspace w;
        const RunResult r = runRastrel(c.words, {w.dir.path()});
        EXPECT_EQ(r.status, 0) << joined(c.words);
        EXPECT_EQ(r.out, c.echo) << joined(c.words);
        EXPECT_EQ(r.err, "") << joined(c.words);
        EXPECT_EQ(readFile(w.dir.file("d.bmp")).size(), 54u + 8u) << joined(c.words);
    }
}

TEST(E2eCommandLine, EchoShowsTheCharacterOfEveryPerChannelKeyword) {
    // Only the echo and the status: what these operators compute is tested with their kernels.
    const EchoCase cases[] = {
        {{"d.bmp", "=", "a.bmp", "and", "b.bmp"}, "\n'd.bmp' = 'a.bmp' & 'b.bmp'\n\n"},
        {{"d.bmp", "=", "a.bmp", "OR", "b.bmp"}, "\n'd.bmp' = 'a.bmp' | 'b.bmp'\n\n"},
        {{"d.bmp", "=", "a.bmp", "Exor", "b.bmp"}, "\n'd.bmp' = 'a.bmp' ^ 'b.bmp'\n\n"},
        {{"d.bmp", "=", "a.bmp", "add", ":1"}, "\n'd.bmp' = 'a.bmp' + 1 (0x1)\n\n"},
        {{"d.bmp", "=", "a.bmp", "sub", ":0xff"}, "\n'd.bmp' = 'a.bmp' - 255 (0xFF)\n\n"},
        {{"d.bmp", "=", "a.bmp", "mul", ":2"}, "\n'd.bmp' = 'a.bmp' * 2 (0x2)\n\n"},
        {{"d.bmp", "=", "a.bmp", "div", "b.bmp"}, "\n'd.bmp' = 'a.bmp' / 'b.bmp'\n\n"},
        {{"d.bmp", "=", "a.bmp", "exor", ""}, "\n'd.bmp' = 'a.bmp' ^ -1 (0xFFFFFFFF)\n\n"},
    };
    for (const EchoCase& c : cases) {
        Workspace w;
        const RunResult r = runRastrel(c.words, {w.dir.path()});
        EXPECT_EQ(r.status, 0) << joined(c.words);
        EXPECT_EQ(r.out, c.echo) << joined(c.words);
    }
}

TEST(E2eCommandLine, LongNamesAreCutTo259BytesForEchoOpenAndCreate) {
    TempDir dir;
    // Components stay below the file system's name limit; the whole words do not.
    const std::string srcDir(120, 's');
    const std::string dstDir(120, 'd');
    ASSERT_EQ(mkdir(dir.file(srcDir).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file(dstDir).c_str(), 0755), 0);
    const std::string src = concat(srcDir, "/", std::string(200, 'a'));
    const std::string dst = concat(dstDir, "/", std::string(200, 'b'));
    const std::string srcCut = src.substr(0, 259);
    const std::string dstCut = dst.substr(0, 259);
    const Bytes picture = trueColorFile(24, 1, 1, {0x00123456});
    writeFile(dir.file(srcCut), picture);  // only the cut name exists

    const RunResult r = runRastrel({dst, "=", "not", src}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, concat("\n'", dstCut, "' = ~ '", srcCut, "'\n\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file(dstCut)), expectedBmp32(1, 1, {0x00EDCBA9}));
    EXPECT_FALSE(fileExists(dir.file(dst)));

    // A second source is cut the same way.
    const RunResult c = runRastrel({"c.bmp", "=", srcCut, "cmp", src}, {dir.path()});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, concat("\n'c.bmp' = '", srcCut, "' $ '", srcCut, "'\n\n"));
    EXPECT_EQ(readFile(dir.file("c.bmp")), expectedBmp32(1, 1, {0x00FFFFFF}));
}

}  // namespace
