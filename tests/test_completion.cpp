#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ops/ope.h"
#include "support/run_program.h"

// The bash completion is driven the way bash drives it: the file is sourced,
// COMP_WORDS and COMP_CWORD are set for a command line, the function is
// called, and COMPREPLY is what would be offered.

namespace {

const char* const kCompletionFile = RASTREL_SOURCE_DIR "/completion/rastrel.bash";

// Prints COMPREPLY one per line, sorted; nothing when it is empty. With
// $RASTREL_BASH_COMPLETION set, the bash-completion library is loaded first
// and COMP_LINE/COMP_POINT describe the line with the cursor at its end
// ($RASTREL_COMP_LINE when bash's split of the words differs from the line).
const char* const kDriver = R"sh(
set -u
if [[ -n ${RASTREL_BASH_COMPLETION-} ]]; then source "$RASTREL_BASH_COMPLETION"; fi
source "$1" || exit 3
shift
COMP_CWORD=$1
shift
COMP_WORDS=(rastrel "$@")
COMP_LINE=${RASTREL_COMP_LINE-"${COMP_WORDS[*]}"}
COMP_POINT=${#COMP_LINE}
_rastrel || exit 4
((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
exit 0
)sh";

struct Position {
    std::vector<std::string> words;  // after "rastrel"; the last is the word under the cursor
    std::string offered;             // sorted, one per line
};

std::string complete(const TempDir& dir, const std::vector<std::string>& words, const std::string& library,
                     const std::string& line = "") {
    std::vector<std::string> args{"bash", "--norc", "--noprofile", "-c", kDriver, "driver", kCompletionFile,
                                  std::to_string(words.size())};
    args.insert(args.end(), words.begin(), words.end());
    const std::string program = "/usr/bin/env";
    std::vector<std::string> envArgs{"env", "RASTREL_BASH_COMPLETION=" + library};
    if (!line.empty()) envArgs.push_back("RASTREL_COMP_LINE=" + line);
    envArgs.insert(envArgs.end(), args.begin(), args.end());
    const RunResult r = runProgram(program, envArgs, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

void checkTable(const std::string& library) {
    TempDir dir;
    for (const char* name : {"a.bmp", "b.BMP", "notes.txt"}) writeFile(dir.file(name), {});
    ASSERT_EQ(mkdir(dir.file("pics").c_str(), 0755), 0);

    const std::string files = "a.bmp\nb.BMP\nnotes.txt\npics\n";
    const std::string bmpFiles = "a.bmp\nb.BMP\npics\n";
    const std::vector<Position> table = {
        // the destination: any file name, or one of the two options
        {{""}, files},
        {{"no"}, "notes.txt\n"},
        {{"--"}, "--any-bmp\n--explain\n--help\n--version\n"},
        {{"--e"}, "--explain\n"},
        {{"--a"}, "--any-bmp\n"},
        // --any-bmp and --explain, each once, in either order
        {{"--any-bmp", "--"}, "--explain\n"},
        {{"--explain", "--"}, "--any-bmp\n"},
        {{"--explain", "--any-bmp", "--"}, ""},
        {{"--any-bmp", "--any-bmp", ""}, "=\n"},
        {{"--any-bmp", ""}, files},
        {{"--any-bmp", "out.bmp", ""}, "=\n"},
        {{"--any-bmp", "out.bmp", "=", ""}, "a.bmp\nb.BMP\nnot\nnotes.txt\npics\n"},
        {{"--any-bmp", "out.bmp", "=", "a.bmp", "s"}, "set\nsub\n"},
        {{"--any-bmp", "--explain", "a.bmp", "b"}, "b.BMP\n"},
        {{"--explain", "--any-bmp", "out.bmp", "=", "not", ""}, bmpFiles},
        {{"--explain", ""}, files},
        {{"--explain", "a.bmp", ""}, "=\na.bmp\nb.BMP\npics\n"},
        {{"--explain", "a.bmp", "b"}, "b.BMP\n"},
        {{"--explain", "a.bmp", "b.BMP", ""}, bmpFiles},
        {{"--explain", "out.bmp", "=", "a.bmp", ""}, "add\nand\ncmp\ndiv\nexor\nmul\nor\nset\nsub\n"},
        {{"--explain", "out.bmp", "=", "not", ""}, bmpFiles},
        {{"--v"}, "--version\n"},
        // the equals sign
        {{"out.bmp", ""}, "=\n"},
        {{"out.bmp", "="}, "=\n"},
        {{"out.bmp", "x"}, ""},
        // after "=": not and file names
        {{"out.bmp", "=", ""}, "a.bmp\nb.BMP\nnot\nnotes.txt\npics\n"},
        {{"out.bmp", "=", "no"}, "not\nnotes.txt\n"},
        {{"out.bmp", "=", "a"}, "a.bmp\n"},
        {{"out.bmp", "==", ""}, ""},
        // after a source: the nine keywords that can stand there
        {{"out.bmp", "=", "a.bmp", ""}, "add\nand\ncmp\ndiv\nexor\nmul\nor\nset\nsub\n"},
        {{"out.bmp", "=", "a.bmp", "s"}, "set\nsub\n"},
        {{"out.bmp", "=", "a.bmp", "A"}, "add\nand\n"},
        {{"out.bmp", "=", "a.bmp", "n"}, ""},
        {{"out.bmp", "=", "a.bmp", "x"}, ""},
        // after a keyword: *.bmp files (and directories to reach them)
        {{"out.bmp", "=", "not", ""}, bmpFiles},
        {{"out.bmp", "=", "NOT", "b"}, "b.BMP\n"},
        {{"out.bmp", "=", "a.bmp", "add", ""}, bmpFiles},
        {{"out.bmp", "=", "a.bmp", "Exor", ""}, bmpFiles},
        {{"out.bmp", "=", "a.bmp", "cmp", "p"}, "pics\n"},
        {{"out.bmp", "=", "a.bmp", "div", "n"}, ""},
        // nothing after set, after a NUMBER's colon, after an unknown word or
        // after a complete command line
        {{"out.bmp", "=", "a.bmp", "set", ""}, ""},
        {{"out.bmp", "=", "a.bmp", "SET", "a"}, ""},
        {{"out.bmp", "=", "a.bmp", "add", ":"}, ""},
        {{"out.bmp", "=", "a.bmp", "xor", ""}, ""},
        {{"out.bmp", "=", "not", "a.bmp", ""}, ""},
        {{"out.bmp", "=", "a.bmp", "add", "b.bmp", ""}, ""},
    };
    for (const Position& p : table) {
        std::string line;
        for (const auto& w : p.words) line += "[" + w + "]";
        SCOPED_TRACE(line);
        EXPECT_EQ(complete(dir, p.words, library), p.offered);
    }
}

}  // namespace

TEST(Completion, OffersWhatFitsEachPosition) { checkTable(""); }

// bash-completion splits words at '=' and ':' unless told otherwise; the
// function must count positions the same way with the library loaded.
TEST(Completion, OffersTheSameWithTheBashCompletionLibrary) {
    const std::string library = "/usr/share/bash-completion/bash_completion";
    if (!fileExists(library)) GTEST_SKIP() << "bash-completion is not installed";
    checkTable(library);

    // Bash itself splits "a:b.bmp" into three words; the library joins them.
    TempDir dir;
    writeFile(dir.file("a.bmp"), {});
    EXPECT_EQ(complete(dir, {"a", ":", "b.bmp", "=", ""}, library, "rastrel a:b.bmp = "), "a.bmp\nnot\n");
    EXPECT_EQ(complete(dir, {"a", ":", "b.bmp", "=", "a.bmp", ""}, library, "rastrel a:b.bmp = a.bmp "),
              "add\nand\ncmp\ndiv\nexor\nmul\nor\nset\nsub\n");
    EXPECT_EQ(complete(dir, {"o.bmp", "=", "a.bmp", "add", ":"}, library, "rastrel o.bmp = a.bmp add :"), "");
}

// The keywords offered are those of the operator table: after "=" the
// operators of the not form (beside the files), after a source every
// operator with a second operand, and where an operator's NUMBER or second
// source goes, nothing more.
TEST(Completion, OffersTheOperatorsOfTheTable) {
    TempDir dir;
    std::vector<std::string> notForm;
    std::vector<std::string> twoOperands;
    for (const OpeDef& o : opeTable()) {
        if ((o.forms & kFormNot) != 0) notForm.push_back(o.keyword);
        if ((o.forms & (kFormImage | kFormNumber)) != 0) twoOperands.push_back(o.keyword);
    }
    std::sort(notForm.begin(), notForm.end());
    std::sort(twoOperands.begin(), twoOperands.end());
    std::string offered;
    for (const std::string& k : twoOperands) offered += k + "\n";
    EXPECT_EQ(complete(dir, {"out.bmp", "=", "src.bmp", ""}, ""), offered);
    std::string notOffered;
    for (const std::string& k : notForm) notOffered += k + "\n";
    EXPECT_EQ(complete(dir, {"out.bmp", "=", ""}, ""), notOffered);
}

TEST(Completion, RegistersForTheCommand) {
    const RunResult r = runProgram("/bin/bash", {"bash", "--norc", "--noprofile", "-c",
                                                 std::string("source '") + kCompletionFile + "' && complete -p rastrel"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "complete -F _rastrel rastrel\n");
    EXPECT_EQ(r.err, "");
}
