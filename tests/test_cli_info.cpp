#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

// --version and --help answer on standard output with status 0, but only as
// the one word of the command line; everything else stays a refusal.
TEST(CliInfo, VersionPrintsTheProjectVersion) {
    const RunResult r = runRastrel({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("rastrel ") + RASTREL_PROJECT_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

TEST(CliInfo, HelpPrintsTheUsageTextOnStandardOutput) {
    const RunResult r = runRastrel({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsageText);
    EXPECT_EQ(r.err, "");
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
