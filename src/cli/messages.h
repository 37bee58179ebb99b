// Every text the program prints, in one place: the messages of the
// statuses, the usage text, the echo of a calculation and the words of an
// explanation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/status.h"

// The message of a status, with its name and numbers, into text (room
// bytes, always terminated): "" for ok and for the kinds the program
// refuses silently. Gives the message's length (cut to room - 1).
std::size_t formatStatus(const Status& status, char* text, std::size_t room);

// Writes the message of a status, if it has one, to stream.
void printStatus(const Status& status, std::FILE* stream);

// The usage text.
extern const char kUsage[];

// The answer to --help: the usage lines, the options, where the manual is.
void writeHelp(std::FILE* stream);

// The one line a refusal without a message of its own adds when a person
// reads the error stream (cli/refusal_note.h): its cause and the way out.
enum class RefusalWayOut : std::uint8_t {
    kAnyBmp,                // the source is read by --any-bmp
    kExplain,               // it is not: --explain gives a way out
    kExplainAnyBmpStream,   // a stream, read once: --explain --any-bmp fed the same says
    kExplainStream,         // a stream that is no BMP: --explain fed the same says
    kSameSize,              // two sources of different sizes
};
struct RefusalNote {
    // A refused header, named by its source; or kSizeMismatch, with the
    // first source's width and height and then the second's as its values.
    Status status;
    RefusalWayOut wayOut = RefusalWayOut::kExplain;
    const char* first = nullptr;   // with kSizeMismatch: the two sources
    const char* second = nullptr;
};
// The line into text (room bytes, always terminated); gives its length.
std::size_t formatRefusalNote(const RefusalNote& note, char* text, std::size_t room);
void printRefusalNote(const RefusalNote& note, std::FILE* stream);

// The echo of a calculation, in its three forms: not, image and NUMBER.
void printEcho(std::FILE* out, const char* dist, char opeChar, const char* src1, const char* src2,
               std::int32_t number);

// The words of `rastrel --explain` (cli/explain.h judges, these say).

// What the checks of a run found of one source.
struct SourceVerdict {
    const char* name = nullptr;  // as given
    Status status;               // openBmpSource's, with the system's code of a failed open or read
    bool looksLikeNumber = false;  // a second source's name that parseNumber takes
    // A pipe, a FIFO, a terminal or a device (platform/console.h): read
    // once, so that its ways out convert the picture on its way in.
    bool stream = false;
    // Refused by the plain reader, read by --any-bmp's: its first way out,
    // with the depth and size that reader finds in bitCount, width, height.
    bool anyBmpReads = false;
    std::uint16_t bitCount = 0;  // of a readable source
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Says whether the source can be read and, where not, why and how to
// convert it into a file that can.
void printSourceVerdict(std::FILE* out, const SourceVerdict& verdict);

// What the destination's checks found.
enum class DestProblem : std::uint8_t {
    kNone,
    kCannotResolve,    // its directory cannot be reached
    kDirectory,        // it is a directory
    kReadOnly,         // an existing file that may not be written
    kCannotMake,       // no file can be made in its directory
    kResultTooLarge,   // the result would need more than a BMP header holds
    kCannotInspect,    // what is at its name cannot be learned
    kTrialLeft,        // the trial's temporary file could not be removed
};
// systemError: the system's code of the refusal, or 0.
void printDestVerdict(std::FILE* out, const char* dist, DestProblem problem, std::int32_t systemError);

// The two sources of the image form differ in size.
void printSizeMismatch(std::FILE* out, const SourceVerdict& first, const SourceVerdict& second);

// A command line after --explain that has "=" as its second word but none
// of the calculation's shapes (with the operators it may have meant, where
// its word is close to one), or a name that is too long.
void printShapeProblem(std::FILE* out, int words, const char* const* word);

// A mistake of spacing or order in a calculation after --explain, which
// the explanation reads past (cli/explain.cpp).
enum class LineMistake : std::uint8_t {
    kGluedEquals,         // word: "out.bmp=" or "=a.bmp", the '=' in a word
    kGluedNumber,         // word: "add:16" (or "add:" before "16"), fixed: the NUMBER, ":16"
    kNotAfterSource,      // word: the source that "not" follows
    kNumberWithoutColon,  // word: the operator, fixed: its NUMBER with the colon
};
void printLineMistake(std::FILE* out, LineMistake mistake, const char* word, const char* fixed);

// The calculation as the mistakes above read it, as a command to run:
// "--any-bmp" first when withAnyBmp, each word quoted for the user's shell
// where it needs it.
void printReadLine(std::FILE* out, int words, const char* const* word, bool withAnyBmp);
void printExplainedNameTooLong(std::FILE* out, const char* name);

// The line before the last of a calculation that would succeed: the threads
// its result would be made on.
void printExplainedThreads(std::FILE* out, unsigned threads);

// The last line: whether the calculation (calculation) or every file would be read.
void printExplainSummary(std::FILE* out, bool calculation, bool ok);
// The last line of a calculation with mistakes of spacing or order: it
// fails as written, and readOk says whether it would succeed as read.
void printMistakenSummary(std::FILE* out, bool readOk);
