// The built program's command line: every refusal prints the usage text, and
// every accepted shape echoes the calculation in its own format.
#include <gtest/gtest.h>


#include <filesystem>
#include <map>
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

// A refused command line: the usage text alone, status 1, every file as it was.
void expectUsageAndNothingTouched(const Workspace& w, const std::vector<std::string>& words) {
    const RunResult r = runRastrel(words, {w.dir.path()});
    EXPECT_EQ(r.status, 1) << joined(words);
    EXPECT_EQ(r.out, "") << joined(words);
    EXPECT_EQ(r.err, kUsageText) << joined(words);
    EXPECT_EQ(readFile(w.dir.file("d.bmp")), w.old) << joined(words);
    EXPECT_EQ(w.dir.list(), (std::vector<std::string>{":5", "a.bmp", "b.bmp", "d.bmp"})) << joined(words);
}

// Which lines are refused is the parser's table (test_cli_parse.cpp); here
// one line of each way a line goes wrong, with every file it names in
// place, shows that the program then prints the usage text alone and
// touches nothing: too few words, too many, the second word, the not
// form's keyword, an unknown keyword, set with a file, a bad NUMBER and an
// empty word after the operator (as an unset shell variable gives it: no
// NUMBER of -1, no all-white picture).
TEST(E2eCommandLine, RefusalsPrintTheUsageTextAndTouchNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"d.bmp"},
        {"d.bmp", "=", "not"},
        {"d.bmp", "=", "a.bmp", "add", "b.bmp", "b.bmp"},
        {"d.bmp", "==", "not", "a.bmp"},
        {"d.bmp", "=", "and", "a.bmp"},
        {"d.bmp", "=", "a.bmp", "xor", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "not", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "set", "b.bmp"},
        {"d.bmp", "=", "a.bmp", "cmp", ":0x123456789"},
        {"d.bmp", "=", "a.bmp", "set", ":4294967296"},
        {"d.bmp", "=", "a.bmp", "add", ""},
        {"d.bmp", "=", "a.bmp", "set", ""},
        {"d.bmp", "=", "a.bmp", "not", ""},
    };
    for (const auto& words : cases) {
        Workspace w;
        expectUsageAndNothingTouched(w, words);
    }
}

TEST(E2eCommandLine, EmptyNamesElsewhereKeepTheirOpenAndCreateMessages) {
    const struct {
        std::vector<std::string> words;
        const char* out;
        const char* err;
    } cases[] = {
        {{"d.bmp", "=", "not", ""}, "", "'' open error.\n"},
        {{"d.bmp", "=", "", "add", "b.bmp"}, "", "'' open error.\n"},
        {{"d.bmp", "=", "", "set", ":1"}, "", "'' open error.\n"},
        {{"", "=", "a.bmp", "add", "b.bmp"}, "\n'' = 'a.bmp' + 'b.bmp'\n\n", "File '' cannot create.\n"},
        {{"", "=", "a.bmp", "sub", ":1"}, "\n'' = 'a.bmp' - 1 (0x1)\n\n", "File '' cannot create.\n"},
    };
    for (const auto& c : cases) {
        Workspace w;
        const RunResult r = runRastrel(c.words, {w.dir.path()});
        EXPECT_EQ(r.status, 1) << joined(c.words);
        EXPECT_EQ(r.out, c.out) << joined(c.words);
        EXPECT_EQ(r.err, c.err) << joined(c.words);
        EXPECT_EQ(readFile(w.dir.file("d.bmp")), w.old) << joined(c.words);
        EXPECT_EQ(w.dir.list(), (std::vector<std::string>{":5", "a.bmp", "b.bmp", "d.bmp"})) << joined(c.words);
    }
}

// Every file below root with its bytes, by path relative to root.
std::map<std::string, Bytes> snapshot(const std::string& root) {
    std::map<std::string, Bytes> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(fsPath(root))) {
        // Named as the tests name them: in UTF-8, with "/" between folders.
        const std::u8string rel = std::filesystem::relative(e.path(), fsPath(root)).generic_u8string();
        files[std::string(rel.begin(), rel.end())] = e.is_regular_file() ? readFile(utf8Of(e.path())) : Bytes{};
    }
    return files;
}

// Names of 259 and 260 bytes for the destination and both sources, each
// with a file at its full name and, for the long ones, at its first 259
// bytes (the file a cut name would reach).
struct LongNames {
    TempDir dir;
    // Directory components stay below the file system's limit of 255 bytes; the whole words do not.
    const std::string dstDir = std::string(120, 'd');
    const std::string srcDir = std::string(120, 's');
    const std::string dst260 = concat(dstDir, "/", std::string(139, 'b'));
    const std::string src260 = concat(srcDir, "/", std::string(139, 'a'));
    const std::string two260 = concat(srcDir, "/", std::string(139, 'c'));
    const std::string dst259 = dst260.substr(0, 259);
    const std::string src259 = src260.substr(0, 259);
    const std::string two259 = two260.substr(0, 259);
    const Bytes old = Bytes(60, 0x33);
    const Bytes first = trueColorFile(24, 1, 1, {0x00123456});
    const Bytes second = trueColorFile(24, 1, 1, {0x00010101});
    LongNames() {
        EXPECT_EQ(dst259.size(), 259u);
        EXPECT_EQ(dst260.size(), 260u);
        EXPECT_TRUE(makeDirectory(dir.file(dstDir)));
        EXPECT_TRUE(makeDirectory(dir.file(srcDir)));
        writeFile(dir.file(dst259), old);
        writeFile(dir.file(dst260), old);
        writeFile(dir.file(src259), first);
        writeFile(dir.file(src260), first);
        writeFile(dir.file(two259), second);
        writeFile(dir.file(two260), second);
    }
};

TEST(E2eCommandLine, TheFirstNameOver259BytesIsRefusedBeforeAnyFileIsTouched) {
    LongNames n;
    struct Case {
        std::vector<std::string> words;
        std::string refused;
    };
    const std::vector<Case> cases = {
        {{n.dst260, "=", "not", n.src259}, n.dst260},
        {{n.dst259, "=", "not", n.src260}, n.src260},
        {{n.dst260, "=", n.src259, "add", n.two259}, n.dst260},
        {{n.dst259, "=", n.src260, "add", n.two259}, n.src260},
        {{n.dst259, "=", n.src259, "add", n.two260}, n.two260},
        {{n.dst260, "=", n.src259, "set", ":1"}, n.dst260},
        {{n.dst259, "=", n.src260, "sub", ":1"}, n.src260},
        // The first long one in the order destination, first source, second source.
        {{n.dst260, "=", n.src260, "cmp", n.two260}, n.dst260},
        {{n.dst259, "=", n.src260, "cmp", n.two260}, n.src260},
        {{n.dst260, "=", "not", n.src260}, n.dst260},
        {{n.dst260, "=", n.src259, "cmp", n.two260}, n.dst260},
    };
    const std::map<std::string, Bytes> before = snapshot(n.dir.path());
    ASSERT_EQ(before.size(), 8u);  // two directories, six files
    for (const Case& c : cases) {
        const RunResult r = runRastrel(c.words, {n.dir.path()});
        SCOPED_TRACE(joined(c.words));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, concat("'", c.refused, "' name too long.\n"));
        EXPECT_EQ(snapshot(n.dir.path()), before);
    }
}

TEST(E2eCommandLine, NamesOf259BytesAreEchoedOpenedAndCreatedWhole) {
    LongNames n;
    struct Case {
        std::vector<std::string> words;
        std::string echo;
        std::uint32_t pixel;
    };
    const Case cases[] = {
        {{n.dst259, "=", "not", n.src259}, concat("\n'", n.dst259, "' = ~ '", n.src259, "'\n\n"), 0x00EDCBA9},
        {{n.dst259, "=", n.src259, "add", n.two259},
         concat("\n'", n.dst259, "' = '", n.src259, "' + '", n.two259, "'\n\n"), 0x00133557},
        {{n.dst259, "=", n.src259, "add", ":2"}, concat("\n'", n.dst259, "' = '", n.src259, "' + 2 (0x2)\n\n"),
         0x00143658},
    };
    std::map<std::string, Bytes> others = snapshot(n.dir.path());
    others.erase(n.dst259);
    for (const Case& c : cases) {
        writeFile(n.dir.file(n.dst259), n.old);
        const RunResult r = runRastrel(c.words, {n.dir.path()});
        SCOPED_TRACE(joined(c.words));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.echo);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(n.dir.file(n.dst259)), expectedBmp32(1, 1, {c.pixel}));
        std::map<std::string, Bytes> now = snapshot(n.dir.path());
        now.erase(n.dst259);
        EXPECT_EQ(now, others);  // nothing else written, no temporary file left
    }
}

TEST(E2eCommandLine, AWrongShapeWithLongNamesIsStillTheUsageText) {
    LongNames n;
    // The parser's verdicts are its own table's; here that the program
    // prints the usage text, not "name too long", for a few wrong shapes.
    const std::vector<std::vector<std::string>> cases = {
        {n.dst260, "=", "not"},
        {n.dst260, "=", n.src260, "nand", n.two260},
        {n.dst260, "=", n.src260, "add", ":0X1"},
        {n.dst260, "=", n.src260, "add", n.two260, n.two260},
    };
    const std::map<std::string, Bytes> before = snapshot(n.dir.path());
    for (const auto& words : cases) {
        const RunResult r = runRastrel(words, {n.dir.path()});
        SCOPED_TRACE(joined(words));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kUsageText);
        EXPECT_EQ(snapshot(n.dir.path()), before);
    }
}

}  // namespace

namespace {

// A 2 x 1 4-bit file: only --any-bmp reads it.
Bytes fourBitFile() {
    BmpFields f;
    f.biBitCount = 4;
    f.biWidth = 2;
    f.bfOffBits = 54 + 2 * 4;
    Bytes body = lutBytes({0x00102030, 0x00FFFFFF});
    body.insert(body.end(), {0x10, 0, 0, 0});  // entries 1 and 0
    return bmpFile(f, body);
}

}  // namespace

// --any-bmp before a calculation reads what the plain reader refuses; a
// line that is a calculation as it stands stays one, its destination the
// option's name; the option alone, or before no calculation, is the
// usage text.
TEST(E2eCommandLine, AnyBmpBeforeACalculationAndWhereItIsANameOrNothing) {
    Workspace w;
    writeFile(w.dir.file("four.bmp"), fourBitFile());
    const Bytes inverted = expectedBmp32(2, 1, {0x00000000, 0x00EFDFCF});

    const RunResult any = runRastrel({"--any-bmp", "o.bmp", "=", "not", "four.bmp"}, {w.dir.path()});
    EXPECT_EQ(any.status, 0) << any.err;
    EXPECT_EQ(any.out, "\n'o.bmp' = ~ 'four.bmp'\n\n");
    EXPECT_EQ(any.err, "");
    EXPECT_EQ(readFile(w.dir.file("o.bmp")), inverted);

    // Without it the same line refuses the file as before.
    const RunResult plain = runRastrel({"p.bmp", "=", "not", "four.bmp"}, {w.dir.path()});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "Unsupported bit count. 4\n");
    EXPECT_FALSE(fileExists(w.dir.file("p.bmp")));

    // Both sources are read with it; a NUMBER form too.
    const RunResult two = runRastrel({"--any-bmp", "t.bmp", "=", "four.bmp", "add", "a.bmp"}, {w.dir.path()});
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(readFile(w.dir.file("t.bmp")), expectedBmp32(2, 1, {0x00FFFFFF, 0x00FFFFFF}));
    const RunResult second = runRastrel({"--any-bmp", "s.bmp", "=", "a.bmp", "or", "four.bmp"}, {w.dir.path()});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(readFile(w.dir.file("s.bmp")), expectedBmp32(2, 1, {0x00FFFFFF, 0x00FFFFFF}));

    // A calculation as it stands: "--any-bmp" is its destination, read
    // with the plain reader.
    const RunResult named = runRastrel({"--any-bmp", "=", "not", "a.bmp"}, {w.dir.path()});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "\n'--any-bmp' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(readFile(w.dir.file("--any-bmp")), expectedBmp32(2, 1, {0x00EFDFCF, 0}));
    const RunResult namedPlain = runRastrel({"--any-bmp", "=", "not", "four.bmp"}, {w.dir.path()});
    EXPECT_EQ(namedPlain.status, 1);
    EXPECT_EQ(namedPlain.err, "Unsupported bit count. 4\n");
    // After the option, a calculation as it stands whose destination is
    // the other option's name: written, with the option.
    const RunResult explainNamed = runRastrel({"--any-bmp", "--explain", "=", "not", "four.bmp"}, {w.dir.path()});
    EXPECT_EQ(explainNamed.status, 0) << explainNamed.err;
    EXPECT_EQ(explainNamed.out, "\n'--explain' = ~ 'four.bmp'\n\n");
    EXPECT_EQ(readFile(w.dir.file("--explain")), inverted);

    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--any-bmp"}, {"--any-bmp", "o.bmp"}, {"--any-bmp", "--explain"}, {"--explain", "--any-bmp"},
             {"--any-bmp", "--any-bmp", "o.bmp", "=", "not", "a.bmp"}, {"o.bmp", "--any-bmp", "=", "not", "a.bmp"}}) {
        const RunResult r = runRastrel(words, {w.dir.path()});
        EXPECT_EQ(r.status, 1) << joined(words);
        EXPECT_EQ(r.out, "") << joined(words);
        EXPECT_EQ(r.err, kUsageText) << joined(words);
    }
}

// With --any-bmp a refused source prints its cause where the plain reader
// printed nothing, after the echo for the second source, and leaves the
// destination as it was.
TEST(E2eCommandLine, AnyBmpNamesTheCauseOfEveryRefusal) {
    Workspace w;
    BmpFields jpeg;
    jpeg.biCompression = 4;
    writeFile(w.dir.file("jpeg.bmp"), bmpFile(jpeg, Bytes(16, 0)));
    const RunResult plain = runRastrel({"d.bmp", "=", "not", "jpeg.bmp"}, {w.dir.path()});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, "");
    const RunResult first = runRastrel({"--any-bmp", "d.bmp", "=", "not", "jpeg.bmp"}, {w.dir.path()});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "'jpeg.bmp' holds a JPEG picture, which is not read.\n");
    const RunResult second = runRastrel({"--any-bmp", "d.bmp", "=", "a.bmp", "sub", "jpeg.bmp"}, {w.dir.path()});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "\n'd.bmp' = 'a.bmp' - 'jpeg.bmp'\n\n");
    EXPECT_EQ(second.err, "'jpeg.bmp' holds a JPEG picture, which is not read.\n");
    EXPECT_EQ(readFile(w.dir.file("d.bmp")), w.old);
}
