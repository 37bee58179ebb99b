// The example pictures through every operator of the table in every form,
// by the program built here, against digests recorded once and checked in
// (tests/example_digests.txt): the same command gives the same bytes on
// every system the program is built for. The echo is compared too, its
// line ends aside.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ops/ope.h"
#include "support/run_program.h"

namespace {

// The order counts: calculations() pairs each picture with the next one and picks its number by
// position, so a reordering or a new entry changes which lines must be recorded.
const char* const kPictures[] = {"bands8.bmp", "disc1.bmp", "gradient24.bmp", "rings32.bmp", "square24.bmp"};
const char* const kNumbers[] = {":0x00f0a030", ":7", ":4294967295"};

// FNV-1a, 64 bits: enough to tell two results apart.
std::string digestOf(const Bytes& bytes) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3u;
    }
    // Sixteen hex digits and the closing zero; the digits are padded with zeros, so every digest
    // has the same width.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string withoutCarriageReturns(std::string text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

// Every calculation: the words after "out.bmp =".
std::vector<std::vector<std::string>> calculations() {
    std::vector<std::vector<std::string>> all;
    const std::size_t n = std::size(kPictures);
    for (const OpeDef& o : opeTable()) {
        for (std::size_t i = 0; i < n; ++i) {
            if ((o.forms & kFormNot) != 0) all.push_back({o.keyword, kPictures[i]});
            // The second source is the next picture, the last wrapping round to the first: i = 4
            // gives square24.bmp with bands8.bmp.
            if ((o.forms & kFormImage) != 0) all.push_back({kPictures[i], o.keyword, kPictures[(i + 1) % n]});
            // Five pictures share three numbers: pictures 0 and 3 take the first, 1 and 4 the
            // second, 2 the third.
            if ((o.forms & kFormNumber) != 0) all.push_back({kPictures[i], o.keyword, kNumbers[i % std::size(kNumbers)]});
        }
    }
    return all;
}

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
    return line;
}

}  // namespace

TEST(ExampleDigests, EveryOperatorGivesTheRecordedBytes) {
    std::set<std::string> recorded;
    {
        std::istringstream file(readText(RASTREL_SOURCE_DIR "/tests/example_digests.txt"));
        std::string line;
        while (std::getline(file, line)) {
            // A checkout with CRLF line ends would otherwise leave a '\r' on each line and match
            // nothing.
            line = withoutCarriageReturns(line);
            if (!line.empty() && line[0] != '#') recorded.insert(line);
        }
    }
    ASSERT_FALSE(recorded.empty()) << "tests/example_digests.txt is missing";

    TempDir dir;
    std::string made;
    for (const std::vector<std::string>& words : calculations()) {
        SCOPED_TRACE(joined(words));
        std::vector<std::string> command = {dir.file("out.bmp"), "="};
        for (const std::string& w : words) {
            // Only the command gets the full path of a picture. The recorded line is joined from
            // the bare names, so it does not depend on where the sources lie.
            const bool picture = w.size() > 4 && w.compare(w.size() - 4, 4, ".bmp") == 0;
            command.push_back(picture ? RASTREL_SOURCE_DIR "/examples/" + w : w);
        }
        const RunResult r = runRastrel(command);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string echo = withoutCarriageReturns(r.out);
        const std::string head = "\n'" + command[0] + "' = ";
        EXPECT_EQ(echo.substr(0, head.size()), head);
        // The length is checked first, so that substr cannot start before the text and something
        // must stand between the head and the closing blank line.
        EXPECT_EQ(echo.size() > head.size() + 2 ? echo.substr(echo.size() - 2) : "", "\n\n");
        const std::string line = joined(words) + " " + digestOf(readFile(dir.file("out.bmp")));
        EXPECT_TRUE(recorded.count(line)) << "not recorded: " << line;
        made += line + "\n";
    }
    // Each line made was looked up above; equal counts then show that no stale line is left in the
    // recorded file. The lines made are printed, ready to compare.
    EXPECT_EQ(recorded.size(), calculations().size()) << "recorded lines with no calculation; made:\n" << made;
}
