// What one command line asks for, and the parsing of its words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bitmap/bmp_any.h"
#include "ops/ope.h"

// Each name is held whole in a zero-filled buffer: at most kNameMax bytes.
// A longer name is refused, never cut.
constexpr std::size_t kNameBuffer = 260;
constexpr std::size_t kNameMax = kNameBuffer - 1;

struct CalcRequest {
    char dist[kNameBuffer] = {};
    const OpeDef* ope = nullptr;  // a row of the operator table; given once the line is accepted
    char src1[kNameBuffer] = {};
    char src2[kNameBuffer] = {};  // empty unless the image form
    std::int32_t number = -1;     // the NUMBER; -1 when none is given
    BmpReader reader = BmpReader::kPlain;  // kAny with --any-bmp
};

// The OpeCode of an operator keyword (any ASCII letter case), or 0.
int parseOpe(const char* word);

// The operator of a keyword (any ASCII letter case), when it stands in the
// shape `form` (kForm* bits), or null.
const OpeDef* opeInForm(const char* word, unsigned form);

// A letter in lower case. ASCII only: a byte above 127 is left as it is and
// matches no keyword letter.
char lowerAscii(char c);

// Parses a NUMBER literal (the word after its ':'): decimal 0 to 4294967295
// or 0x followed by 1 to 8 hexadecimal digits, stored as its 32-bit
// pattern. Gives 0, or -1 with number untouched.
int parseNumber(const char* text, std::int32_t& number);

// What parseCommandLine makes of a command line.
enum class LineVerdict {
    kOk,           // request is filled
    kUsage,        // none of the three shapes: the usage text
    kNameTooLong,  // a shape, but a name longer than kNameMax bytes
};

struct ParsedLine {
    LineVerdict verdict = LineVerdict::kUsage;
    const char* longName = nullptr;  // with kNameTooLong: the first such word, as given
};

// Fills request from the command line (word 0 is the program's name). The
// shape is judged first, whatever the names' lengths; then the names are
// checked in the order destination, first source, second source. Unless the
// verdict is kOk the request's names are left empty.
ParsedLine parseCommandLine(int argc, const char* const* argv, CalcRequest& request);

// The options a command line starts with: --explain and --any-bmp, each
// at most once, in either order.
struct LineOptions {
    bool explain = false;
    BmpReader reader = BmpReader::kPlain;
    int skipped = 0;  // the words after the program's name that are options
};

// Takes the options from the start of a command line that is no
// calculation: one that is a calculation as it stands stays one
// ("--any-bmp = not a.bmp" writes --any-bmp), and so do the words after
// the options taken so far once they are one (after --explain: once their
// second word is "=", as runExplain judges). Word 0 is the program's name.
LineOptions takeLineOptions(int argc, const char* const* argv);

// Writes the usage text to stream.
void writeUsage(std::FILE* stream);
