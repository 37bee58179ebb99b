#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ops/ope.h"
#include "support/run_program.h"

// --version and --help answer on standard output with status 0, but only as
// the one word of the command line; everything else stays a refusal, with
// the usage text as it has always been.
TEST(CliInfo, VersionPrintsTheProjectVersion) {
    const RunResult r = runRastrel({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("rastrel ") + RASTREL_PROJECT_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

// --help: the usage lines, each option, where the manual is (on Windows
// the text file beside the program in its archive); not the usage text
// of a wrong command line, which stays what scripts have always seen.
TEST(CliInfo, HelpSaysTheUsageTheOptionsAndWhereTheManualIs) {
    const RunResult r = runRastrel({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string help =
        "Usage: rastrel DIST = not SRC\n"
        "       rastrel DIST = SRC1 and|or|exor|add|sub|mul|div|cmp SRC2\n"
        "       rastrel DIST = SRC1 and|or|exor|add|sub|mul|div|cmp|set :NUMBER\n"
        "       rastrel --any-bmp DIST = ...\n"
        "       rastrel --explain [--any-bmp] DIST = ...\n"
        "       rastrel --explain [--any-bmp] FILE...\n"
        "       rastrel --help | --version\n"
        "\n"
        "Arithmetic on BMP pictures: every pixel of SRC1 with the one at its place in\n"
        "SRC2 (of the same width and height) or with the NUMBER, or the complement of\n"
        "every pixel of SRC, written to DIST as a 32-bit BMP file. The = is a word of\n"
        "its own. A NUMBER follows its colon: decimal 0 to 4294967295, or 0x and 1 to 8\n"
        "hexadecimal digits (:16, :0x00f0f0f0).\n"
        "\n"
        "Options, before the calculation:\n"
        "  --any-bmp  read every BMP file that the image tools write (OS/2 and longer\n"
        "             headers, 2, 4 and 16 bits, bit fields, RLE), not only plain ones\n"
        "             (the 40-byte header, 1, 8, 24 or 32 bits, uncompressed)\n"
        "  --explain  say whether the calculation would succeed, or whether each FILE\n"
        "             can be read, every reason not and a way out; nothing is written\n"
        "  --help     print this help\n"
        "  --version  print the version\n"
        "\n"
        "Some refusals print nothing where standard error is no terminal (status 1):\n"
        "rastrel --explain says why.\n"
        "\n";
    EXPECT_EQ(r.out, help + (kPosixSystem ? "The manual: man rastrel\n" : "The manual: rastrel.txt, beside rastrel.exe.\n"));
    // Each operator of the program's table in the usage line of each of
    // its forms, and in no other.
    std::istringstream lines(r.out);
    std::string notLine, imageLine, numberLine;
    std::getline(lines, notLine);
    std::getline(lines, imageLine);
    std::getline(lines, numberLine);
    const auto listed = [](const std::string& line, const char* keyword) {
        const std::string k(keyword);
        return std::regex_search(line, std::regex("[ |]" + k + "[ |]"));
    };
    for (const OpeDef& o : opeTable()) {
        SCOPED_TRACE(o.keyword);
        EXPECT_EQ(listed(notLine, o.keyword), (o.forms & kFormNot) != 0);
        EXPECT_EQ(listed(imageLine, o.keyword), (o.forms & kFormImage) != 0);
        EXPECT_EQ(listed(numberLine, o.keyword), (o.forms & kFormNumber) != 0);
    }
    EXPECT_NE(r.out, kUsageText);
}

TEST(CliInfo, OtherCommandLinesKeepTheUsageRefusal) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--Version"},
        {"-version"},
        {"-h"},
        {"--help="},
        {"--version", "--help"},
        {"--help", "x"},
        {"--version", "=", "not", "a.bmp", "b"},
        {"out.bmp", "=", "not"},
    };
    for (const auto& words : refused) {
        std::string line;
        for (const auto& w : words) line += "[" + w + "]";
        SCOPED_TRACE(line);
        const RunResult r = runRastrel(words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kUsageText);
    }
}

// Options are only options as the single word: in a calculation "--help"
// is a file name like any other.
TEST(CliInfo, OptionWordsInACalculationAreFileNames) {
    TempDir dir;
    writeFile(dir.file("--help"), trueColorFile(24, 1, 1, {0x00102030}));
    const RunResult r = runRastrel({"--version", "=", "not", "--help"}, {dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n'--version' = ~ '--help'\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("--version")), expectedBmp32(1, 1, {0x00EFDFCF}));
}

TEST(CliInfo, AFailedWriteOfTheAnswerIsAFailure) {
    if (!kPosixSystem) GTEST_SKIP() << kNeedsPosix << ": /dev/full through a shell";
    for (const char* option : {"--version", "--help"}) {
        SCOPED_TRACE(option);
        const RunResult r = runProgram("/bin/sh", {"sh", "-c", std::string("exec \"$0\" ") + option + " >/dev/full",
                                                   RASTREL_BINARY});
        EXPECT_EQ(r.status, 1);
    }
}
