/*
 * Two tests tie the gallery script, the committed pictures and the README together. The first runs
 * the script into a temporary directory and compares what it wrote with the committed files. The
 * second runs nothing: it parses the script's quoted lines and checks them against the operator
 * table and the README's text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ops/ope.h"
#include "support/run_program.h"

// The README's gallery shows the program's own output: the committed
// pictures must be what this build makes from the examples, byte for byte.

namespace {

const std::string kExamples = RASTREL_SOURCE_DIR "/examples";

struct Calculation {
    std::string result;
    std::string words;  // after the "=", single-spaced
};

// The calculations listed in make_gallery.sh, one quoted line each.
std::vector<Calculation> galleryCalculations() {
    std::vector<Calculation> calculations;
    std::istringstream script(readText(kExamples + "/make_gallery.sh"));
    // The quoted string must fill the whole line, blanks aside, or the line is skipped. "x.bmp
    // a.bmp and  b.bmp " gives x.bmp and "a.bmp and  b.bmp": the second group must end in a
    // non-blank.
    const std::regex line(R"re(^\s*"(\S+\.bmp)\s+([^"]*\S)\s*"\s*$)re");
    std::string text;
    std::smatch m;
    while (std::getline(script, text)) {
        if (!std::regex_match(text, m, line)) continue;
        calculations.push_back({m[1], std::regex_replace(std::string(m[2]), std::regex(R"(\s+)"), " ")});
    }
    return calculations;
}

}  // namespace

TEST(Gallery, IsWhatTheProgramMakesNow) {
    if (!kPosixSystem) GTEST_SKIP() << kNeedsPosix << ": examples/make_gallery.sh is run by bash";
    TempDir out;
    const RunResult r =
        runProgram("/bin/bash", {"bash", kExamples + "/make_gallery.sh", RASTREL_BINARY, out.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::vector<std::string> committed;
    for (const auto& entry : std::filesystem::directory_iterator(kExamples + "/gallery")) {
        committed.push_back(entry.path().filename().string());
    }
    // Directory iteration has no set order. The name lists must match before the loop, which reads
    // each committed name from both directories.
    std::sort(committed.begin(), committed.end());
    ASSERT_EQ(out.list(), committed);
    for (const std::string& name : committed) {
        SCOPED_TRACE(name);
        const Bytes made = readFile(out.file(name));
        // Two empty files would compare equal, so emptiness is checked separately.
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == readFile(kExamples + "/gallery/" + name)) << "regenerate with examples/make_gallery.sh";
    }
}

TEST(Gallery, ReadmeShowsEveryCalculationAndEveryPictureExists) {
    const std::vector<Calculation> calculations = galleryCalculations();
    // One per operator of the table, each shown by its own keyword.
    std::vector<std::string> shown;
    for (const Calculation& c : calculations) {
        std::istringstream words(c.words);
        std::string first, second;
        words >> first >> second;
        // "not a.bmp" has its keyword first, "a.bmp and b.bmp" second.
        shown.push_back(first == "not" ? first : second);
    }
    std::vector<std::string> keywords;
    for (const OpeDef& o : opeTable()) keywords.push_back(o.keyword);
    std::sort(shown.begin(), shown.end());
    std::sort(keywords.begin(), keywords.end());
    // Sorted vectors, not sets: an operator shown twice fails just as a missing one does.
    EXPECT_EQ(shown, keywords);
    const std::string readme = readText(RASTREL_SOURCE_DIR "/README.md");
    for (const Calculation& c : calculations) {
        // The closing backtick keeps a longer command from matching.
        const std::string command = "`rastrel gallery/" + c.result + " = " + c.words + "`";
        EXPECT_NE(readme.find(command), std::string::npos) << command;
        EXPECT_NE(readme.find("](examples/gallery/" + c.result + ")"), std::string::npos) << c.result;
    }
    const std::regex image(R"re(!\[[^\]]*\]\((examples/[^)]+)\))re");
    int images = 0;
    for (std::sregex_iterator it(readme.begin(), readme.end(), image), end; it != end; ++it, ++images) {
        EXPECT_TRUE(fileExists(RASTREL_SOURCE_DIR "/" + (*it)[1].str())) << (*it)[1];
    }
    // Without a match the loop above would check nothing and still pass.
    EXPECT_GT(images, 0);
}
