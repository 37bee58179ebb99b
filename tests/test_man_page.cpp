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
    // And two of Windows, where the system cannot give the command line or
    // it cannot be had in UTF-8: nothing a test can bring about.
    // The failures of a disk after the rename, of putting old bytes back and
    // of a removal are brought about one system call at a time by the
    // fault sweep (tests/fault_sweep/), and a lock held by another run by
    // E2eInPlace (test_e2e_in_place.cpp).
    std::set<std::string> notProvoked = {"'<>' stat error.", "Couldn't allocate memory.",
                                         "The command line cannot be read.",
                                         "The command line cannot be read (system error <>).",
                                         "'<>' is the new picture, but the system could not confirm it is on the disk.",
                                         "'<>' is being written by another run; try again once it is done.",
                                         "'<>' could not be put back as it was: its old bytes are in '<>'.",
                                         "'<>' could not be put back as it was, and no copy of its old bytes is left.",
                                         "'<>' write error; its temporary file '<>' could not be removed."};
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
