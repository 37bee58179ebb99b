#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ops/ope.h"
#include "support/run_program.h"

// The man page renders cleanly, and its DIAGNOSTICS are exactly the messages
// the program prints: each one found in the sources' format strings, and
// each that can be provoked from outside produced by a real run. The
// messages are kept byte for byte as callers have always seen them, odd
// words included ("erro.", "Couldn't allocate memory. destination"): a
// change to a text shows here and in the page alike, never one alone.

namespace {

bool onPath(const std::string& program) {
    const RunResult r = runProgram("/bin/sh", {"sh", "-c", "command -v \"$0\"", program});
    return r.status == 0;
}

// A message with every variable part written as "<>".
std::string fromRoff(std::string line) {
    line = std::regex_replace(line, std::regex(R"(^\.B\s+)"), "");
    line = std::regex_replace(line, std::regex(R"(\\fI.*?\\f[BRP])"), "<>");
    line = std::regex_replace(line, std::regex(R"(\\f[BRPI])"), "");
    line = std::regex_replace(line, std::regex(R"(\\\(aq)"), "'");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\&)"), "");
    return line;
}

// The messages listed under DIAGNOSTICS: the .B line of every .TP item.
std::set<std::string> documentedMessages() {
    std::istringstream page(readText(RASTREL_SOURCE_DIR "/man/rastrel.1.in"));
    std::set<std::string> messages;
    std::string line;
    bool inDiagnostics = false;
    bool afterTp = false;
    while (std::getline(page, line)) {
        if (line.rfind(".SH", 0) == 0) inDiagnostics = line == ".SH DIAGNOSTICS";
        if (!inDiagnostics) continue;
        if (afterTp && line.rfind(".B ", 0) == 0) messages.insert(fromRoff(line));
        afterTp = line == ".TP";
    }
    return messages;
}

// C string literal contents with their escapes resolved.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The messages of the program's one table of texts (src/cli/messages.cpp),
// every variable part written as "<>": the format of each put(t, ...) call,
// its pieces joined and each conversion (%s, or %" PRId64 " and its kind)
// made "<>".
std::set<std::string> messagesInSources() {
    std::set<std::string> messages;
    const std::regex call(R"re(put\(t,\s*((?:"(?:[^"\\]|\\.)*"\s*(?:PRI[a-z0-9]+\s*)?)+)[,)])re");
    const std::regex conversion(R"re(%"\s*PRI[a-z0-9]+\s*"|%s)re");
    const std::regex joint(R"re("\s*")re");
    const std::string text = readText(RASTREL_SOURCE_DIR "/src/cli/messages.cpp");
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
        std::string pieces = std::regex_replace((*it)[1].str(), conversion, "<>");
        pieces = std::regex_replace(pieces, joint, "");
        while (!pieces.empty() && pieces.back() != '"') pieces.pop_back();  // blanks after the last piece
        std::string message = unescape(pieces.substr(1, pieces.size() - 2));
        if (!message.empty() && message.back() == '\n') message.pop_back();
        messages.insert(message);
    }
    return messages;
}

std::regex patternOf(const std::string& message) {
    std::string re;
    for (char c : message) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return std::regex(std::regex_replace(re, std::regex("<>"), "[^\n]+") + "\n");
}

}  // namespace

TEST(ManPage, RendersWithoutWarnings) {
    if (!onPath("groff")) GTEST_SKIP() << "groff is not installed (Debian: groff-base)";
    const RunResult r = runProgram("/bin/sh", {"sh", "-c", "groff -t -man -Tutf8 -ww -z \"$0\"", RASTREL_MAN_PAGE});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(ManPage, ShowsTheProjectVersionAndItsSections) {
    if (!onPath("groff")) GTEST_SKIP() << "groff is not installed (Debian: groff-base)";
    const RunResult r =
        runProgram("/bin/sh", {"sh", "-c", "groff -t -man -Tascii -P-cbou \"$0\"", RASTREL_MAN_PAGE});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(std::string("rastrel ") + RASTREL_PROJECT_VERSION), std::string::npos);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPERATORS", "NUMBER", "THE FOURTH BYTE",
                                "FILES", "EXIT STATUS", "DIAGNOSTICS", "EXAMPLES", "SEE ALSO"}) {
        EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    }
}

// The table under OPERATORS has a row for every operator of the program's
// table, and no other: its keyword, the character the echo shows and its forms.
TEST(ManPage, TheOperatorTableIsTheProgramsOwn) {
    std::istringstream page(readText(RASTREL_SOURCE_DIR "/man/rastrel.1.in"));
    std::set<std::string> rows;
    std::string line;
    std::string open;  // "keyword#character" of the row being read
    while (std::getline(page, line)) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(^([a-z]+)#(\\-|[^#]+)#T\{$)"))) {
            open = m[1].str() + "#" + (m[2].str() == "\\-" ? std::string("-") : m[2].str());
        } else if (!open.empty() && std::regex_match(line, m, std::regex(R"(^T\}#(.+)$)"))) {
            rows.insert(open + "#" + m[1].str());
            open.clear();
        }
    }
    std::set<std::string> expected;
    for (const OpeDef& o : opeTable()) {
        std::string forms;
        if ((o.forms & kFormNot) != 0) forms = "not";
        if ((o.forms & kFormImage) != 0) forms = "image";
        if ((o.forms & kFormNumber) != 0) forms += forms.empty() ? "NUMBER" : ", NUMBER";
        expected.insert(std::string(o.keyword) + "#" + char(o.code) + "#" + forms);
    }
    EXPECT_EQ(rows, expected);
}

TEST(ManPage, DiagnosticsAreExactlyTheMessagesOfTheSources) {
    const std::set<std::string> documented = documentedMessages();
    const std::set<std::string> printed = messagesInSources();
    ASSERT_GE(printed.size(), 10u);  // the scan of the sources found them
    for (const auto& m : documented) EXPECT_TRUE(printed.count(m)) << "documented, never printed: " << m;
    for (const auto& m : printed) EXPECT_TRUE(documented.count(m)) << "printed, not documented: " << m;
}

// Every documented message but four is provoked by a real run here; two
// need a failing fstat or a failing malloc, which no command line can
// bring about.
TEST(ManPage, DiagnosticsAreWhatRealRunsPrint) {
    TempDir dir;
    BmpFields lut8;
    lut8.biBitCount = 8;
    lut8.bfOffBits = 60;
    writeFile(dir.file("lut8.bmp"), bmpFile(lut8, Bytes(8, 0)));
    BmpFields lut1;
    lut1.biBitCount = 1;
    lut1.bfOffBits = 54;
    writeFile(dir.file("lut1.bmp"), bmpFile(lut1, Bytes(4, 0)));
    BmpFields v5;
    v5.biBitCount = 8;
    v5.biSize = 124;
    v5.bfOffBits = 54 + 124 - 40 + 8;
    writeFile(dir.file("v5.bmp"), bmpFile(v5, Bytes(124 - 40 + 8 + 4, 0)));
    BmpFields depth16;
    depth16.biBitCount = 16;
    writeFile(dir.file("depth16.bmp"), bmpFile(depth16, Bytes(4, 0)));
    BmpFields empty;
    empty.biWidth = 0;
    writeFile(dir.file("width0.bmp"), bmpFile(empty, Bytes(4, 0)));
    BmpFields cut;
    cut.biWidth = 2;
    cut.biHeight = 2;
    writeFile(dir.file("cut.bmp"), bmpFile(cut, Bytes(10, 0)));  // needs 8 + 6 bytes
    writeFile(dir.file("small.bmp"), Bytes(10, 0));
    writeFile(dir.file("ok.bmp"), trueColorFile(24, 1, 1, {0}));
    ASSERT_TRUE(makeDirectory(dir.file("adir")));
    for (int i = 0; i < 5; ++i) writeFile(dir.file("adir/entry-with-a-long-name-" + std::to_string(i)), {});
    {
        std::ofstream big(dir.file("big.bmp"), std::ios::binary);
    }
    ASSERT_TRUE(resizeFile(dir.file("big.bmp"), 2147483648LL));

    struct Case {
        std::string message;  // as documented
        std::vector<std::string> words;
        std::string err;
    };
    std::vector<Case> cases = {
        {"'<>' open error.", {"o.bmp", "=", "not", "missing.bmp"}, "'missing.bmp' open error.\n"},
        {"'<>' file size erro. too small(<> Byte)", {"o.bmp", "=", "not", "small.bmp"},
         "'small.bmp' file size erro. too small(10 Byte)\n"},
        {"'<>' file size error. too large(<> Byte)", {"o.bmp", "=", "not", "big.bmp"},
         "'big.bmp' file size error. too large(2147483648 Byte)\n"},
        {"'<>' read error.", {"o.bmp", "=", "not", "adir"}, "'adir' read error.\n"},
        {"Unexpected lut size. <>, <>", {"o.bmp", "=", "not", "lut8.bmp"}, "Unexpected lut size. 60, 1\n"},
        {"Unexpected, requirement is 2, lut size. <>, <>", {"o.bmp", "=", "not", "lut1.bmp"},
         "Unexpected, requirement is 2, lut size. 54, 0\n"},
        {"Unexpected header size. <>", {"o.bmp", "=", "not", "v5.bmp"}, "Unexpected header size. 124\n"},
        {"Unexpected file size. <>, <>", {"o.bmp", "=", "not", "cut.bmp"}, "Unexpected file size. 64, 68\n"},
        {"Unsupported bit count. <>", {"o.bmp", "=", "not", "depth16.bmp"}, "Unsupported bit count. 16\n"},
        {"Couldn't allocate memory. destination", {"o.bmp", "=", "not", "width0.bmp"},
         "Couldn't allocate memory. destination\n"},
        {"File '<>' cannot create.", {"nodir/o.bmp", "=", "not", "ok.bmp"}, "File 'nodir/o.bmp' cannot create.\n"},
        {"'<>' write error.", {"/dev/full", "=", "not", "ok.bmp"}, "'/dev/full' write error.\n"},
        {"'<>' name too long.", {std::string(260, 'n'), "=", "not", "ok.bmp"},
         concat("'", std::string(260, 'n'), "' name too long.\n")},
    };
    // The refusals of --any-bmp's reader, each from a file built for it.
    const auto anyBmp = [&dir](const std::string& name, const Bytes& bytes) {
        writeFile(dir.file(name), bytes);
        return std::vector<std::string>{"--any-bmp", "o.bmp", "=", "not", name};
    };
    BmpFields v2;  // masks in the header's fields (a 52-byte header)
    v2.biSize = 52;
    v2.bfOffBits = 66;
    v2.biBitCount = 16;
    v2.biCompression = 3;
    const auto withMasks = [](const BmpFields& f, const std::vector<std::uint32_t>& masks, std::size_t pixelBytes) {
        Bytes body = lutBytes(masks);  // each mask's four bytes, little-endian
        body.resize(body.size() + pixelBytes, 0);
        return bmpFile(f, body);
    };
    BmpFields os2v2 = v2;  // a 64-byte OS/2 2.x header
    os2v2.biSize = 64;
    os2v2.bfOffBits = 78;
    os2v2.biBitCount = 1;
    BmpFields rle8;  // two rows, and a stream that ends after the first
    rle8.biBitCount = 8;
    rle8.biCompression = 1;
    rle8.bfOffBits = 54 + 8;
    rle8.biWidth = 2;
    rle8.biHeight = 2;
    Bytes rleBody = lutBytes({0, 0xFFFFFF});
    rleBody.insert(rleBody.end(), {2, 1});
    BmpFields gap = rle8;  // pixels that start inside the header
    gap.biCompression = 0;
    gap.bfOffBits = 50;
    BmpFields longTable;  // 4 bits, its 16 entries behind a bfOffBits right at the header's end
    longTable.biBitCount = 4;
    longTable.biWidth = 2;
    // 24 bits behind another header than 40 bytes: the plain reader refuses
    // them by their bfOffBits.
    BmpFields h66;
    h66.biSize = 66;
    h66.bfOffBits = 120;
    BmpFields cut124;
    cut124.biSize = 124;
    cut124.bfOffBits = 138;
    BmpFields jpeg;
    jpeg.biCompression = 4;
    BmpFields compression7;
    compression7.biCompression = 7;
    BmpFields depth64;
    depth64.biBitCount = 64;
    BmpFields rle4at8 = rle8;
    rle4at8.biCompression = 2;
    BmpFields empty24;
    empty24.biHeight = 0;
    BmpFields shortRows;
    shortRows.biWidth = 4;
    shortRows.biHeight = 3;
    const std::vector<Case> anyCases = {
        {"'<>' is not a BMP file: <>.", anyBmp("png.bmp", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0}),
         "'png.bmp' is not a BMP file: it looks like a PNG picture.\n"},
        {"'<>' has an information header of <> bytes, which no BMP writer uses.", anyBmp("h66.bmp", bmpFile(h66, Bytes(70, 0))),
         "'h66.bmp' has an information header of 66 bytes, which no BMP writer uses.\n"},
        {"'<>' is shorter than its header: it has <> bytes, its header needs <>.",
         anyBmp("cut124.bmp", bmpFile(cut124, Bytes(20, 0))),
         "'cut124.bmp' is shorter than its header: it has 74 bytes, its header needs 138.\n"},
        {"'<>' holds a <> picture, which is not read.", anyBmp("jpeg.bmp", bmpFile(jpeg, Bytes(8, 0))),
         "'jpeg.bmp' holds a JPEG picture, which is not read.\n"},
        {"'<>' is compressed with OS/2's <>, which is not read.", anyBmp("huffman.bmp", bmpFile(os2v2, Bytes(40, 0))),
         "'huffman.bmp' is compressed with OS/2's Huffman coding, which is not read.\n"},
        {"'<>' has compression <>, which no BMP reader knows.", anyBmp("c7.bmp", bmpFile(compression7, Bytes(8, 0))),
         "'c7.bmp' has compression 7, which no BMP reader knows.\n"},
        {"'<>' has <> bits a pixel, which is not read.", anyBmp("d64.bmp", bmpFile(depth64, Bytes(8, 0))),
         "'d64.bmp' has 64 bits a pixel, which is not read.\n"},
        {"'<>' has <> bits a pixel, which <> cannot have.", anyBmp("rle4at8.bmp", bmpFile(rle4at8, Bytes(12, 0))),
         "'rle4at8.bmp' has 8 bits a pixel, which RLE4 cannot have.\n"},
        {"'<>' has bit-field masks that overlap (<>).",
         anyBmp("overlap.bmp", withMasks(v2, {0xF800, 0x0FE0, 0x001F}, 4)),
         "'overlap.bmp' has bit-field masks that overlap (0x0000F800 and 0x00000FE0).\n"},
        {"'<>' has a bit-field mask that is not one run of bits (<>).",
         anyBmp("gaps.bmp", withMasks(v2, {0xF0F0, 0x0F00, 0x000F}, 4)),
         "'gaps.bmp' has a bit-field mask that is not one run of bits (0x0000F0F0).\n"},
        {"'<>' has a bit-field mask beyond its <>-bit pixels (<>).",
         anyBmp("wide.bmp", withMasks(v2, {0x1F0000, 0x07E0, 0x001F}, 4)),
         "'wide.bmp' has a bit-field mask beyond its 16-bit pixels (0x001F0000).\n"},
        {"'<>' has no pixels: its header gives it <> x <>.", anyBmp("h0.bmp", bmpFile(empty24, Bytes(4, 0))),
         "'h0.bmp' has no pixels: its header gives it 1 x 0.\n"},
        {"'<>' puts its pixels at byte <>, inside its header, which ends at byte <>.",
         anyBmp("inside.bmp", bmpFile(gap, Bytes(12, 0))),
         "'inside.bmp' puts its pixels at byte 50, inside its header, which ends at byte 54.\n"},
        {"'<>' is shorter than its colour table: it has <> bytes, the table ends at byte <>.",
         anyBmp("table.bmp", bmpFile(longTable, Bytes(12, 0))),
         "'table.bmp' is shorter than its colour table: it has 66 bytes, the table ends at byte 118.\n"},
        {"'<>' is shorter than its pixels: it has <> bytes, its pixels need <>.",
         anyBmp("rows.bmp", bmpFile(shortRows, Bytes(10, 0))),
         "'rows.bmp' is shorter than its pixels: it has 64 bytes, its pixels need 90.\n"},
        {"'<>' is shorter than its RLE pixels: its <> bytes end before their end-of-picture code.",
         anyBmp("rlecut.bmp", bmpFile(rle8, rleBody)),
         "'rlecut.bmp' is shorter than its RLE pixels: its 64 bytes end before their end-of-picture code.\n"},
    };
    cases.insert(cases.end(), anyCases.begin(), anyCases.end());
    // And two of Windows, where the system cannot give the command line or
    // it cannot be had in UTF-8: nothing a test can bring about.
    // The failures of a disk after the rename, of putting old bytes back and
    // of a removal are brought about one system call at a time by the
    // fault sweep (tests/fault_sweep/), and a lock held by another run by
    // E2eInPlace (test_e2e_in_place.cpp). The lines a silent refusal adds
    // at a terminal are printed only where standard error is one: E2eTerminal
    // (test_e2e_terminal.cpp) runs each under a pseudo-terminal.
    std::set<std::string> notProvoked = {"'<>' stat error.", "Couldn't allocate memory.",
                                         "The command line cannot be read.",
                                         "The command line cannot be read (system error <>).",
                                         "'<>' is the new picture, but the system could not confirm it is on the disk.",
                                         "'<>' is being written by another run; try again once it is done.",
                                         "'<>' could not be put back as it was: its old bytes are in '<>'.",
                                         "'<>' could not be put back as it was: its old bytes are in '<>', beside "
                                         "the file it links to.",
                                         "'<>' could not be put back as it was, and no copy of its old bytes is left.",
                                         "'<>' write error; its temporary file '<>' could not be removed.",
                                         "'<>' <>: rastrel --any-bmp reads it.",
                                         "'<>' <>: rastrel --explain <> gives a way out.",
                                         "'<>' <>: rastrel --explain --any-bmp, fed the same input, says whether "
                                         "--any-bmp reads it.",
                                         "'<>' <>: rastrel --explain, fed the same input, gives a way out.",
                                         "The two sources differ in size: '<>' is <> x <>, '<>' is <> x <> pixels; crop "
                                         "or scale one to the size of the other."};
    if (!kPosixSystem) {
        // No device fails every write here as /dev/full does.
        std::erase_if(cases, [](const Case& c) { return c.words[0] == "/dev/full"; });
        notProvoked.insert("'<>' write error.");
    }

    const std::set<std::string> documented = documentedMessages();
    std::set<std::string> covered = notProvoked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_TRUE(documented.count(c.message)) << "not in the man page";
        EXPECT_TRUE(std::regex_match(c.err, patternOf(c.message)));
        const RunResult r = runRastrel(c.words, {dir.path()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        covered.insert(c.message);
    }
    for (const auto& m : documented) EXPECT_TRUE(covered.count(m)) << "no run provokes: " << m;
}
