// The built program's run: the written file, in-place calculations, and every
// path that stops before the write (which leaves the destination alone).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

// 3 x 2, top row first, 0xAARRGGBB.
const std::vector<std::uint32_t> kTop = {0xFF102030, 0x00FFFFFF, 0x80000000,
                                         0x00ABCDEF, 0xFFFFFFFF, 0x00010203};

// What a 32-bit file of kTop gives as an image, bottom row first.
std::vector<std::uint32_t> bottomFirst(std::uint32_t mask) {
    // Indices 3 to 5 are the lower row of the 3 x 2 picture, so they go first. The mask 0xFFFFFF
    // drops the fourth byte, which a 24-bit pixel has no room for; 0xFFFFFFFF keeps it. kTop[4]
    // thus becomes 0x00FFFFFF under the first and stays 0xFFFFFFFF under the second.
    return {kTop[3] & mask, kTop[4] & mask, kTop[5] & mask, kTop[0] & mask, kTop[1] & mask, kTop[2] & mask};
}

// f is a plain function pointer, so a lambda passed here must capture nothing.
std::vector<std::uint32_t> mapped(const std::vector<std::uint32_t>& in, std::uint32_t (*f)(std::uint32_t)) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t p : in) out.push_back(f(p));
    return out;
}

TEST(E2eRun, WholePixelResultsByteForByte) {
    struct Case {
        const char* what;
        std::uint16_t bits;
        bool topDown;
        std::vector<std::string> words;
        // The whole file, header included, not just its pixels.
        Bytes expected;
    };
    // The complement also flips the fourth byte, so the mask clears it afterwards: 0xFF102030
    // gives 0x00EFDFCF.
    const auto notOf = [](std::uint32_t p) { return ~p & 0x00FFFFFFu; };
    // Sees pixels already masked to 24 bits, so kTop[1] and kTop[4] both count as white although
    // their fourth bytes differ in kTop.
    const auto isWhite24 = [](std::uint32_t p) { return p == 0x00FFFFFFu ? 0x00FFFFFFu : 0u; };
    // All 32 bits take part in the comparison: kTop[4] matches and kTop[1], 0x00FFFFFF, does not.
    // A match still gives a zero fourth byte.
    const auto isWhite32 = [](std::uint32_t p) { return p == 0xFFFFFFFFu ? 0x00FFFFFFu : 0u; };
    // The expected rows are bottom first for top-down sources too, since the row order of the
    // source must not reach the result. Only set carries a fourth byte into the file (0x80 in
    // 0x80F0E0D0); not and cmp leave it zero.
    const Case cases[] = {
        {"not 24", 24, false, {"d.bmp", "=", "not", "a.bmp"}, expectedBmp32(3, 2, mapped(bottomFirst(0xFFFFFF), notOf))},
        {"not 32 top-down", 32, true, {"d.bmp", "=", "not", "a.bmp"},
         expectedBmp32(3, 2, mapped(bottomFirst(0xFFFFFFFF), notOf))},
        {"cmp 24 with white", 24, false, {"d.bmp", "=", "a.bmp", "cmp", ":0x00ffffff"},
         expectedBmp32(3, 2, mapped(bottomFirst(0xFFFFFF), isWhite24))},
        {"cmp 32 with white and fourth byte", 32, false, {"d.bmp", "=", "a.bmp", "cmp", ":0xffffffff"},
         expectedBmp32(3, 2, mapped(bottomFirst(0xFFFFFFFF), isWhite32))},
        {"cmp 32 with -1 written in decimal", 32, true, {"d.bmp", "=", "a.bmp", "cmp", ":4294967295"},
         expectedBmp32(3, 2, mapped(bottomFirst(0xFFFFFFFF), isWhite32))},
        {"cmp with itself", 32, false, {"d.bmp", "=", "a.bmp", "cmp", "a.bmp"},
         expectedBmp32(3, 2, std::vector<std::uint32_t>(6, 0x00FFFFFF))},
        {"set", 24, false, {"d.bmp", "=", "a.bmp", "set", ":0x80f0e0d0"},
         expectedBmp32(3, 2, std::vector<std::uint32_t>(6, 0x80F0E0D0))},
        {"set 0", 32, false, {"d.bmp", "=", "a.bmp", "set", ":0"}, expectedBmp32(3, 2, std::vector<std::uint32_t>(6, 0))},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.file("a.bmp"), trueColorFile(c.bits, 3, 2, kTop, c.topDown));
        const RunResult r = runRastrel(c.words, {dir.path()});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(readFile(dir.file("d.bmp")), c.expected) << c.what;
        // The exact listing also catches a temporary file left behind, which is why each case gets
        // a directory of its own.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp"})) << c.what;
    }
}

TEST(E2eRun, OnePixelGivesA58ByteFileThatLoadsAgain) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(32, 1, 1, {0x7F112233}));
    // Fatal on failure, because the checks below read the file this run writes.
    ASSERT_EQ(runRastrel({"d.bmp", "=", "not", "a.bmp"}, {dir.path()}).status, 0);
    const Bytes once = readFile(dir.file("d.bmp"));
    // ~0x7F112233 is 0x80EEDDCC, and clearing the fourth byte leaves 0x00EEDDCC.
    EXPECT_EQ(once, expectedBmp32(1, 1, {0x00EEDDCC}));
    // 54 bytes of headers and one pixel of 4 bytes.
    EXPECT_EQ(once.size(), 58u);
    // The written file is a source like any other.
    ASSERT_EQ(runRastrel({"e.bmp", "=", "not", "d.bmp"}, {dir.path()}).status, 0);
    // A second not brings back the colours but not the 0x7F, which the first run had already
    // cleared.
    EXPECT_EQ(readFile(dir.file("e.bmp")), expectedBmp32(1, 1, {0x00112233}));
}

TEST(E2eRun, InPlaceCalculationsReplaceTheSource) {
    struct Case {
        std::vector<std::string> words;
        Bytes expected;
    };
    // The source is 24-bit and the file that replaces it 32-bit, so it has to be read in full
    // before it is overwritten. The last case names the same file by another spelling, which a
    // plain comparison of the two names would miss.
    const Case cases[] = {
        {{"a.bmp", "=", "not", "a.bmp"}, expectedBmp32(2, 1, {0x00EFDFCF, 0x00000000})},
        {{"a.bmp", "=", "a.bmp", "cmp", "a.bmp"}, expectedBmp32(2, 1, {0x00FFFFFF, 0x00FFFFFF})},
        {{"a.bmp", "=", "a.bmp", "cmp", ":0x00102030"}, expectedBmp32(2, 1, {0x00FFFFFF, 0})},
        {{"a.bmp", "=", "a.bmp", "set", ":0x00f0f0f0"}, expectedBmp32(2, 1, {0x00F0F0F0, 0x00F0F0F0})},
        {{"./a.bmp", "=", "not", "a.bmp"}, expectedBmp32(2, 1, {0x00EFDFCF, 0x00000000})},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.file("a.bmp"), trueColorFile(24, 2, 1, {0x00102030, 0x00FFFFFF}));
        const RunResult r = runRastrel(c.words, {dir.path()});
        EXPECT_EQ(r.status, 0) << c.words[2];
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(dir.file("a.bmp")), c.expected) << c.words[3];
        EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
    }
}

// One run that must fail with status 1, and what it prints on each stream.
struct StopCase {
    const char* what;
    std::vector<std::string> words;
    // Only the part after the common start of the echo; an empty string means that no echo is
    // printed at all.
    const char* out;
    // Null leaves the error stream unchecked, while an empty string demands that nothing is
    // written to it.
    const char* err;
};

// Sources: a.bmp and b.bmp 2 x 1; tall.bmp 1 x 2; wide.bmp 3 x 1; bad16.bmp
// a 16-bit file; magic.bmp a bad header; tiny.bmp 10 bytes; flat.bmp height 0.
void writeSources(const TempDir& dir) {
    writeFile(dir.file("a.bmp"), trueColorFile(24, 2, 1, {0x00102030, 0x00FFFFFF}));
    writeFile(dir.file("b.bmp"), trueColorFile(32, 2, 1, {1, 2}));
    // As many pixels as a.bmp, two, so a check of the pixel count alone would let this pair
    // through.
    writeFile(dir.file("tall.bmp"), trueColorFile(24, 1, 2, {1, 2}));
    writeFile(dir.file("wide.bmp"), trueColorFile(32, 3, 1, {1, 2, 3}));
    writeFile(dir.file("bad16.bmp"), bmpFile({.biWidth = 2, .biBitCount = 16}, Bytes(4, 0)));
    // The first two bytes of a BMP file read as 0x4D42; this value differs from it.
    writeFile(dir.file("magic.bmp"), bmpFile({.bfType = 0x4142}, Bytes(4, 0)));
    // Shorter than the 14-byte file header, and the size that the message must report.
    writeFile(dir.file("tiny.bmp"), Bytes(10, 'B'));
    writeFile(dir.file("flat.bmp"), bmpFile({.biHeight = 0}, Bytes(4, 0)));
}

TEST(E2eRun, StopsBeforeTheWriteLeaveTheDestinationAlone) {
    // Stops at the opening quote of the second name; each case adds the name, the closing quote
    // and the line ends.
    const char* echoCmp = "\n'd.bmp' = 'a.bmp' $ '";
    const StopCase cases[] = {
        // The first source: no echo.
        {"first missing", {"d.bmp", "=", "not", "none.bmp"}, "", "'none.bmp' open error.\n"},
        {"first too small", {"d.bmp", "=", "tiny.bmp", "cmp", "a.bmp"}, "",
         "'tiny.bmp' file size erro. too small(10 Byte)\n"},
        {"first bad header", {"d.bmp", "=", "magic.bmp", "set", ":1"}, "", ""},
        {"first 16-bit", {"d.bmp", "=", "not", "bad16.bmp"}, "", "Unsupported bit count. 16\n"},
        {"first height 0", {"d.bmp", "=", "flat.bmp", "cmp", "a.bmp"}, "", "Couldn't allocate memory. destination\n"},
        {"first a directory", {"d.bmp", "=", "not", "."}, "", nullptr},
        // The second source: the echo, then its message.
        {"second missing", {"d.bmp", "=", "a.bmp", "cmp", "none.bmp"}, "none.bmp'\n\n", "'none.bmp' open error.\n"},
        {"second too small", {"d.bmp", "=", "a.bmp", "cmp", "tiny.bmp"}, "tiny.bmp'\n\n",
         "'tiny.bmp' file size erro. too small(10 Byte)\n"},
        {"second bad header", {"d.bmp", "=", "a.bmp", "cmp", "magic.bmp"}, "magic.bmp'\n\n", ""},
        {"second 16-bit", {"d.bmp", "=", "a.bmp", "cmp", "bad16.bmp"}, "bad16.bmp'\n\n", "Unsupported bit count. 16\n"},
        {"second height 0", {"d.bmp", "=", "a.bmp", "cmp", "flat.bmp"}, "flat.bmp'\n\n",
         "Couldn't allocate memory. destination\n"},
        // Sizes that differ: the echo only.
        {"second taller", {"d.bmp", "=", "a.bmp", "cmp", "tall.bmp"}, "tall.bmp'\n\n", ""},
        {"second wider", {"d.bmp", "=", "a.bmp", "cmp", "wide.bmp"}, "wide.bmp'\n\n", ""},
    };
    // With no destination beforehand, the unchanged listing shows that none was created; with one,
    // its bytes must survive as well.
    for (bool destinationExists : {true, false}) {
        for (const StopCase& c : cases) {
            TempDir dir;
            writeSources(dir);
            // Cannot be mistaken for a result: a 2 x 1 picture would take 54 + 8 = 62 bytes.
            const Bytes old(70, 0x5C);
            if (destinationExists) writeFile(dir.file("d.bmp"), old);
            const std::vector<std::string> before = dir.list();
            const RunResult r = runRastrel(c.words, {dir.path()});
            EXPECT_EQ(r.status, 1) << c.what;
            const std::string out = c.out[0] == '\0' ? "" : concat(echoCmp, c.out);
            EXPECT_EQ(r.out, out) << c.what;
            // A null pointer must not reach the comparison, which would build a string from it.
            if (c.err != nullptr) {
                EXPECT_EQ(r.err, c.err) << c.what;
            }
            EXPECT_EQ(dir.list(), before) << c.what;
            if (destinationExists) {
                EXPECT_EQ(readFile(dir.file("d.bmp")), old) << c.what;
            }
        }
    }
}

TEST(E2eRun, TheEchoComesBeforeTheSecondSourcesMessage) {
    // Both streams into one pipe, as with 2>&1: the order the user reads.
    TempDir dir;
    writeSources(dir);
    RunOptions options{dir.path()};
    // With separate pipes the order between the streams is lost. Here an echo still held in a
    // buffer when the message goes out would show up after it.
    options.mergeOutput = true;
    const RunResult r = runRastrel({"d.bmp", "=", "a.bmp", "cmp", "none.bmp"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n'd.bmp' = 'a.bmp' $ 'none.bmp'\n\n'none.bmp' open error.\n");

    // The sources are fine this time and the missing directory stops the run, so the echo, in its
    // one-source form with ~, must again precede the message.
    const RunResult w = runRastrel({"no/such/d.bmp", "=", "not", "a.bmp"}, options);
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.out, "\n'no/such/d.bmp' = ~ 'a.bmp'\n\nFile 'no/such/d.bmp' cannot create.\n");
}

}  // namespace
