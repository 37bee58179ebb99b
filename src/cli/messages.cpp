/*
 * Turns statuses, refusals and verdicts into the words the program prints. A status is looked up
 * in a table whose entries write into a bounded buffer, and a kind without an entry yields an
 * empty text, so nothing is printed. Refusal notes and --explain's verdicts branch on the kind
 * instead and unpack numbers from the status's value array. What each slot holds depends on the
 * kind, so a change to what a refusal stores must be matched in each text that reads it. A
 * source's explanation goes straight to the stream: reason, then a note on its name, then ways
 * out. Helpers that both manners need are declared first and defined further down.
 */
#include "cli/messages.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "cli/calc_request.h"
#include "platform/console.h"
#include "platform/destination.h"
#include "platform/system_error.h"

// The compiler checks every format below against its arguments, as it
// checks printf's own (MinGW names its printf family's kind itself).
#if defined(__MINGW_PRINTF_FORMAT)
#define RASTREL_CHECKED_FORMAT(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
// Both numbers count parameters from 1: f is the place of the format string, a that of the first
// argument it formats.
#define RASTREL_CHECKED_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
// Other compilers get an empty macro: the code builds the same, but a format that does not match
// its arguments goes unnoticed there.
#define RASTREL_CHECKED_FORMAT(f, a)
#endif

namespace {

// Words that the messages share with --explain, defined with its words
// below: why a file is no BMP, the words for --any-bmp's refusal values,
// a header's kind and the size of its information header, a mask.
void notBmpClause(const Status& s, char (&clause)[80]);
const char* embeddedKind(const Status& s);
const char* os2Coding(const Status& s);
const char* codingOf(const Status& s);
const char* headerKind(std::uint32_t infoSize);
// Reads value[3], which holds this size only for the header kinds past the reserved word; callers
// test the kind before they trust the number.
std::uint32_t infoSizeOf(const Status& s);
void maskText(std::int64_t mask, char (&text)[16]);

// A text being made in a buffer of `room` bytes, always terminated: what
// does not fit is cut.
struct Text {
    // Borrowed from the caller, who terminates it before the first put, since put may return
    // without writing.
    char* at;
    // The whole buffer, terminator included, so length stays at most room - 1.
    std::size_t room;
    // The bytes written so far without the terminator; the next put starts here, over the old
    // terminator.
    std::size_t length = 0;
};

// Appends at the end of the text, so one message can be made by several calls. The attribute's 2
// and 3 are the places of format and of its first argument, text being parameter 1.
RASTREL_CHECKED_FORMAT(2, 3) void put(Text& text, const char* format, ...) {
    // Only the terminator's byte is left, as with room 10 and length 9. Past this test room -
    // length is at least 2, so the subtraction below cannot wrap.
    if (text.length + 1 >= text.room) return;
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text.at + text.length, text.room - text.length, format, args);
    va_end(args);
    // A formatting error leaves the length as it was, so a later put writes over whatever this one
    // left.
    if (n < 0) return;
    // vsnprintf returns the length the whole text would have had, not what it stored. With room
    // 10, length 4 and n = 20 only 5 bytes went in, and min(24, 9) gives the true length 9;
    // without the cap the next put would write past the buffer.
    text.length = std::min(text.length + std::size_t(n), text.room - 1);
}

// A status without a name gives an empty string, because printf's %s must not be handed a null
// pointer.
const char* nameOf(const Status& s) { return s.name != nullptr ? s.name : ""; }

// Serves two kinds of the table, which keeps their texts alike. The second number is printed
// unsigned: one with its top bit set shows as a large size, not as a negative one.
void writeFileSizeMessage(const Status& s, Text& t) {
    put(t, "Unexpected file size. %" PRId64 ", %" PRIu64 "\n", s.value[0], std::uint64_t(s.value[1]));
}

// Where the old bytes of a file that could not be put back are: beside it
// (its directory's name, then the copy's), beside the file it links to
// (whose directory its name does not tell) or in the system's temporary
// directory.
void writeNotRestoredMessage(const Status& s, Text& t) {
    const char* name = nameOf(s);
    // value[2] says where the copy is: 0 nowhere, 2 in the system's temporary directory, 3 beside
    // the file a link points to, and any other value beside the named file itself.
    if (s.value[2] == 0) {
        put(t, "'%s' could not be put back as it was, and no copy of its old bytes is left.\n", name);
        return;
    }
    // The copy's name without a directory; the branches below put the directory before it where it
    // is known.
    char kept[kShortNameBytes];
    shortNameOf(s, kept);
    if (s.value[2] == 3) {
        put(t, "'%s' could not be put back as it was: its old bytes are in '%s', beside the file it links to.\n", name,
            kept);
        return;
    }
    char where[4096];
    if (s.value[2] == 2) {
        std::snprintf(where, sizeof where, "%s%c%s", systemTemporaryDirectory(), pathSeparators()[0], kept);
    } else {
        // The length of the name's directory part, its last separator included: "out/a.bmp" gives
        // 4, and "a.bmp" gives 0, so that the copy's name then stands alone.
        std::size_t directory = 0;
        for (std::size_t i = 0; name[i] != '\0'; ++i) {
            // The loop stops before the terminator, which strchr would find in the separators'
            // string like any other character.
            if (std::strchr(pathSeparators(), name[i]) != nullptr) directory = i + 1;
        }
        std::snprintf(where, sizeof where, "%.*s%s", int(directory), name, kept);
    }
    put(t, "'%s' could not be put back as it was: its old bytes are in '%s'.\n", name, where);
}

// The text of each kind that has one, written by a function of its own.
struct Message {
    StatusKind kind;
    // A plain function pointer: the lambdas of the table capture nothing, so they convert to it
    // and the table can be constexpr.
    void (*write)(const Status& s, Text& text);
};

// The texts are the program's own, kept byte for byte as callers and
// scripts have always seen them, odd words included ("erro.", "Couldn't
// allocate memory. destination"); the manual's DIAGNOSTICS list them
// (tests/test_man_page.cpp holds the two to each other).
constexpr Message kMessages[] = {
    {StatusKind::kOpenError, [](const Status& s, Text& t) { put(t, "'%s' open error.\n", nameOf(s)); }},
    {StatusKind::kStatError, [](const Status& s, Text& t) { put(t, "'%s' stat error.\n", nameOf(s)); }},
    {StatusKind::kTooLarge,
     [](const Status& s, Text& t) { put(t, "'%s' file size error. too large(%" PRId64 " Byte)\n", nameOf(s), s.value[0]); }},
    {StatusKind::kTooSmall,
     [](const Status& s, Text& t) { put(t, "'%s' file size erro. too small(%" PRId64 " Byte)\n", nameOf(s), s.value[0]); }},
    {StatusKind::kReadError, [](const Status& s, Text& t) { put(t, "'%s' read error.\n", nameOf(s)); }},
    {StatusKind::kNoMemory, [](const Status&, Text& t) { put(t, "Couldn't allocate memory.\n"); }},
    {StatusKind::kHeaderBadLut8,
     [](const Status& s, Text& t) { put(t, "Unexpected lut size. %" PRId64 ", %" PRId64 "\n", s.value[0], s.value[1]); }},
    {StatusKind::kHeaderBadLut1,
     [](const Status& s, Text& t) {
         put(t, "Unexpected, requirement is 2, lut size. %" PRId64 ", %" PRId64 "\n", s.value[0], s.value[1]);
     }},
    // Pixels inside the header and pixels past the file's end: one text.
    {StatusKind::kHeaderOffsetInHeader, writeFileSizeMessage},
    {StatusKind::kHeaderTruncated, writeFileSizeMessage},
    {StatusKind::kHeaderBadInfoSize,
     [](const Status& s, Text& t) { put(t, "Unexpected header size. %" PRId64 "\n", s.value[0]); }},
    {StatusKind::kBadBitCount, [](const Status& s, Text& t) { put(t, "Unsupported bit count. %" PRId64 "\n", s.value[0]); }},
    {StatusKind::kNoPictureSize, [](const Status&, Text& t) { put(t, "Couldn't allocate memory. destination\n"); }},
    {StatusKind::kCannotCreate, [](const Status& s, Text& t) { put(t, "File '%s' cannot create.\n", nameOf(s)); }},
    {StatusKind::kWriteError, [](const Status& s, Text& t) { put(t, "'%s' write error.\n", nameOf(s)); }},
    {StatusKind::kNotConfirmed,
     [](const Status& s, Text& t) {
         put(t, "'%s' is the new picture, but the system could not confirm it is on the disk.\n", nameOf(s));
     }},
    {StatusKind::kLocked,
     [](const Status& s, Text& t) { put(t, "'%s' is being written by another run; try again once it is done.\n", nameOf(s)); }},
    {StatusKind::kNotRestored, writeNotRestoredMessage},
    {StatusKind::kTemporaryLeft,
     [](const Status& s, Text& t) {
         char kept[kShortNameBytes];
         shortNameOf(s, kept);
         // No name of its own: a new file left under the destination's.
         const char* left = kept[0] != '\0' ? kept : nameOf(s);
         put(t, "'%s' write error; its temporary file '%s' could not be removed.\n", nameOf(s), left);
     }},
    {StatusKind::kNameTooLong, [](const Status& s, Text& t) { put(t, "'%s' name too long.\n", nameOf(s)); }},
    {StatusKind::kBadCommandLine,
     [](const Status& s, Text& t) {
         // Code 0 stands for no reason from the system, so the message then leaves the number out.
         if (s.systemError == 0) {
             put(t, "The command line cannot be read.\n");
         } else {
             put(t, "The command line cannot be read (system error %" PRId32 ").\n", s.systemError);
         }
     }},
    // --any-bmp's reader: every refusal has its message, the numbers in
    // decimal and the masks in hexadecimal.
    {StatusKind::kAnyNotBmp,
     [](const Status& s, Text& t) {
         // The size is fixed by notBmpClause's parameter, a reference to an array of exactly 80
         // characters.
         char why[80];
         notBmpClause(s, why);
         put(t, "'%s' is not a BMP file: %s.\n", nameOf(s), why);
     }},
    {StatusKind::kAnyHeaderSize,
     [](const Status& s, Text& t) {
         put(t, "'%s' has an information header of %" PRId64 " bytes, which no BMP writer uses.\n", nameOf(s),
             s.value[0]);
     }},
    {StatusKind::kAnyHeaderCut,
     [](const Status& s, Text& t) {
         put(t, "'%s' is shorter than its header: it has %" PRId64 " bytes, its header needs %" PRId64 ".\n",
             nameOf(s), s.value[0], s.value[1]);
     }},
    {StatusKind::kAnyEmbedded,
     [](const Status& s, Text& t) {
         put(t, "'%s' holds a %s picture, which is not read.\n", nameOf(s), embeddedKind(s));
     }},
    {StatusKind::kAnyOs2Compressed,
     [](const Status& s, Text& t) {
         put(t, "'%s' is compressed with OS/2's %s, which is not read.\n", nameOf(s), os2Coding(s));
     }},
    {StatusKind::kAnyUnknownCompression,
     [](const Status& s, Text& t) {
         put(t, "'%s' has compression %" PRId64 ", which no BMP reader knows.\n", nameOf(s), s.value[0]);
     }},
    {StatusKind::kAnyBadBitCount,
     [](const Status& s, Text& t) {
         put(t, "'%s' has %" PRId64 " bits a pixel, which is not read.\n", nameOf(s), s.value[0]);
     }},
    {StatusKind::kAnyBitCountForCompression,
     [](const Status& s, Text& t) {
         put(t, "'%s' has %" PRId64 " bits a pixel, which %s cannot have.\n", nameOf(s), s.value[0], codingOf(s));
     }},
    {StatusKind::kAnyMasksOverlap,
     [](const Status& s, Text& t) {
         // Two masks of 10 characters and " and " between them make 25, so the text fits with its
         // terminator.
         char masks[40];
         std::snprintf(masks, sizeof masks, "0x%08" PRIX32 " and 0x%08" PRIX32, std::uint32_t(s.value[0]),
                       std::uint32_t(s.value[1]));
         put(t, "'%s' has bit-field masks that overlap (%s).\n", nameOf(s), masks);
     }},
    {StatusKind::kAnyMaskNotContiguous,
     [](const Status& s, Text& t) {
         char mask[16];
         maskText(s.value[0], mask);
         put(t, "'%s' has a bit-field mask that is not one run of bits (%s).\n", nameOf(s), mask);
     }},
    {StatusKind::kAnyMaskBeyondPixel,
     [](const Status& s, Text& t) {
         char mask[16];
         maskText(s.value[0], mask);
         // For this kind value[0] is the mask and value[1] the pixel's bits, the reverse of the
         // order in which many of the other messages mention a bit count first.
         put(t, "'%s' has a bit-field mask beyond its %" PRId64 "-bit pixels (%s).\n", nameOf(s), s.value[1], mask);
     }},
    {StatusKind::kAnyNoPictureSize,
     [](const Status& s, Text& t) {
         put(t, "'%s' has no pixels: its header gives it %" PRId64 " x %" PRId64 ".\n", nameOf(s), s.value[0],
             s.value[1]);
     }},
    {StatusKind::kAnyOffsetInHeader,
     [](const Status& s, Text& t) {
         put(t, "'%s' puts its pixels at byte %" PRId64 ", inside its header, which ends at byte %" PRId64 ".\n",
             nameOf(s), s.value[0], s.value[1]);
     }},
    {StatusKind::kAnyTableBeyondFile,
     [](const Status& s, Text& t) {
         put(t, "'%s' is shorter than its colour table: it has %" PRId64 " bytes, the table ends at byte %" PRId64
                ".\n",
             nameOf(s), s.value[0], s.value[1]);
     }},
    {StatusKind::kAnyTruncated,
     [](const Status& s, Text& t) {
         put(t, "'%s' is shorter than its pixels: it has %" PRId64 " bytes, its pixels need %" PRId64 ".\n",
             nameOf(s), s.value[0], s.value[1]);
     }},
    {StatusKind::kAnyRleCut,
     [](const Status& s, Text& t) {
         put(t, "'%s' is shorter than its RLE pixels: its %" PRId64 " bytes end before their end-of-picture code.\n",
             nameOf(s), s.value[0]);
     }},
    // Refused without a word: the first six header kinds and a size
    // mismatch of the two sources have no entry.
};

}  // namespace

// Searches the table for the status's kind and lets that entry write the text. Gives the length
// written without the terminator, or 0 for a kind that is refused without a word.
std::size_t formatStatus(const Status& status, char* text, std::size_t room) {
    // Terminated before any return, so the caller has a valid empty string even for a kind without
    // an entry. The buffer must therefore hold at least one byte, whatever room says.
    text[0] = '\0';
    // With a single byte there is space for the terminator and nothing else.
    if (room < 2) return 0;
    for (const Message& m : kMessages) {
        if (m.kind != status.kind) continue;
        Text made{text, room};
        m.write(status, made);
        // Each kind stands in the table once, so the search can end at its first match.
        return made.length;
    }
    // Leaving a kind out of the table is how it is kept silent: printStatus writes nothing for 0.
    return 0;
}

void printStatus(const Status& status, std::FILE* stream) {
    // Room for any name a run holds, and for the long paths of the tests.
    char text[8192];
    const std::size_t n = formatStatus(status, text, sizeof text);
    // The finished text goes out byte for byte in one call, so a '%' in a file name is not read as
    // a format.
    if (n != 0) std::fwrite(text, 1, n, stream);
}

// The usage text, kept byte for byte as it has always been printed (its
// "0 to 16777215" included, though a NUMBER takes all 32 bits).
const char kUsage[] =
    "\n\n"
    "Usage: Rastrel  dist.bmp = { OPE1 src.bmp | src1.bmp OPE2 {src2.bmp|:NUMBER} }\n\n"
    "          dist.bmp = not src.bmp \n"
    "          dist.bmp = src1.bmp {and|or|exor|add|sub|mul|div|cmp} {src2.bmp|:NUMBER}\n"
    "          dist.bmp = src1.bmp set :NUMBER\n"
    "\n"
    "          ( no-compressed Windows BMP file format. \"NOT OS2 format\")\n\n"
    "          NUMBER data format -> ':' +  digit[,digit,digit,..]\n"
    "          NUMBER data format -> ':' +  0x[,xdigit,xdigit,...]\n"
    "                            Ex.  :123456, :0x00f0f0f0  (from 0 to 16777215 0xffffff)\n\n";

// Written in two calls, as only the closing line about the manual depends on the user's shell.
void writeHelp(std::FILE* stream) {
    std::fputs("Usage: rastrel DIST = not SRC\n"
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
               "\n",
               stream);
    std::fputs(userShell() == UserShell::kWindows ? "The manual: rastrel.txt, beside rastrel.exe.\n"
                                                  : "The manual: man rastrel\n",
               stream);
}

namespace {

// A name as a command the program suggests quotes it, for the user's
// shell: in single quotes (a quote inside as '\''), or in double quotes for
// Windows' shells, whose names cannot hold one.
void quotedName(const char* name, char* out, std::size_t room) {
    const bool windows = userShell() == UserShell::kWindows;
    std::size_t n = 0;
    // Keeps the last byte of out free for the terminator. A name too long for the room is cut
    // without a sign, and its closing quote is lost with the rest.
    const auto add = [&](char c) {
        if (n + 1 < room) out[n++] = c;
    };
    add(windows ? '"' : '\'');
    for (const char* c = name; *c != '\0'; ++c) {
        if (!windows && *c == '\'') {
            // A shell's single quotes allow no escape inside them, so the string is closed, a
            // quote is written with a backslash outside it, and a new string is opened: it's
            // becomes 'it'\''s'.
            for (const char e : {'\'', '\\', '\'', '\''}) add(e);
        } else {
            add(*c);
        }
    }
    add(windows ? '"' : '\'');
    // n is at most room - 1 here, so this write stays inside the buffer as long as room is not 0.
    out[n] = '\0';
}

// Why a header that has no message of its own is refused, as the line at a
// terminal says it after the file's name.
void silentCause(const Status& s, char* out, std::size_t room) {
    const std::uint32_t infoSize = infoSizeOf(s);
    // Relies on the order of StatusKind's enumerators: only the kinds in this range carry the
    // information header's size in value[3]. For a file that is no BMP that slot must not be read
    // as one.
    const bool pastReserved = s.kind > StatusKind::kHeaderReservedNotZero && s.kind <= StatusKind::kNoPictureSize;
    // The OS/2 1.x header lays its fields out differently from the 40-byte one, so whatever later
    // check such a file failed, the header's kind is the cause worth naming.
    if (pastReserved && infoSize == 12) {
        std::snprintf(out, room, "has %s", headerKind(infoSize));
        return;
    }
    switch (s.kind) {
        case StatusKind::kHeaderNotBmp: {
            char why[80];
            notBmpClause(s, why);
            std::snprintf(out, room, "is not a BMP file (%s)", why);
            return;
        }
        case StatusKind::kHeaderReservedNotZero:
            std::snprintf(out, room, "has a reserved word in its header that is not 0");
            return;
        case StatusKind::kHeaderBadPlanes:
            std::snprintf(out, room, "has %u planes in its header, not 1", unsigned(s.value[0]));
            return;
        case StatusKind::kHeaderCompressed:
            // value[0] is the header's compression code. Each case of the inner switch returns,
            // which keeps control from running on into the next outer case.
            switch (s.value[0]) {
                case 1: std::snprintf(out, room, "is compressed with RLE8"); return;
                case 2: std::snprintf(out, room, "is compressed with RLE4"); return;
                case 3: std::snprintf(out, room, "has its pixels laid out by bit masks (BI_BITFIELDS)"); return;
                case 4: std::snprintf(out, room, "holds a JPEG picture"); return;
                case 5: std::snprintf(out, room, "holds a PNG picture"); return;
                case 6: std::snprintf(out, room, "has its pixels laid out by bit masks (BI_ALPHABITFIELDS)"); return;
                default:
                    std::snprintf(out, room, "has compression %" PRIu32 ", which no BMP reader knows",
                                  std::uint32_t(s.value[0]));
                    return;
            }
        case StatusKind::kHeaderSizeImageBeyondFile:
            // The pixels' end is their offset plus biSizeImage, added in 64 bits because two
            // 32-bit fields can sum past 4294967295.
            std::snprintf(out, room, "is shorter than its header says: it has %" PRIu32 " bytes, its pixels end at byte %" PRIu64,
                          std::uint32_t(s.value[0]), std::uint64_t(s.value[1]) + std::uint64_t(s.value[2]));
            return;
        case StatusKind::kHeaderSizeImageBelowPicture:
            std::snprintf(out, room, "has a biSizeImage (%" PRIu32 ") smaller than its pixels", std::uint32_t(s.value[0]));
            return;
        case StatusKind::kHeaderBadOffset32:
        case StatusKind::kHeaderBadOffset24:
            // A longer header moves the pixels away from byte 54 by itself: 14 + 124 puts them at
            // 138 at the earliest. Only behind a 40-byte header is a table or a gap to blame.
            if (infoSize != 40) {
                std::snprintf(out, room, "has %s", headerKind(infoSize));
            } else {
                std::snprintf(out, room, "has a colour table or a gap before its %u-bit pixels",
                              s.kind == StatusKind::kHeaderBadOffset32 ? 32u : 24u);
            }
            return;
        // Takes kHeaderNoData and each kind without a case above.
        default: std::snprintf(out, room, "has no header"); return;
    }
}

}  // namespace

// Makes the one line a terminal gets for a refusal: the name, the cause from silentCause, and
// where to go next. Gives its length, or 0 when the buffer has no room for a character.
std::size_t formatRefusalNote(const RefusalNote& note, char* text, std::size_t room) {
    text[0] = '\0';
    if (room < 2) return 0;
    Text t{text, room};
    const Status& s = note.status;
    // Judged before silentCause is called, since a size mismatch fills all four values with the
    // two widths and heights, and value[3] would be misread there as a header's size.
    if (note.wayOut == RefusalWayOut::kSameSize) {
        put(t,
            "The two sources differ in size: '%s' is %" PRId64 " x %" PRId64 ", '%s' is %" PRId64 " x %" PRId64
            " pixels; crop or scale one to the size of the other.\n",
            note.first, s.value[0], s.value[1], note.second, s.value[2], s.value[3]);
        return t.length;
    }
    // A phrase that starts with a verb and has no full stop, as each ending below puts it between
    // the file's name and a colon.
    char cause[160];
    silentCause(s, cause, sizeof cause);
    switch (note.wayOut) {
        case RefusalWayOut::kAnyBmp: put(t, "'%s' %s: rastrel --any-bmp reads it.\n", nameOf(s), cause); break;
        case RefusalWayOut::kExplainAnyBmpStream:
            // A stream gave its bytes once and cannot be opened again by name, so the advice asks
            // for the same input to be fed anew instead of naming the file.
            put(t, "'%s' %s: rastrel --explain --any-bmp, fed the same input, says whether --any-bmp reads it.\n",
                nameOf(s), cause);
            break;
        case RefusalWayOut::kExplainStream:
            put(t, "'%s' %s: rastrel --explain, fed the same input, gives a way out.\n", nameOf(s), cause);
            break;
        default: {
            // Quoting can make a name much longer. One of 259 bytes that are all single quotes
            // takes 4 x 259 + 2 = 1038 bytes, which still fits.
            char quoted[2048];
            quotedName(nameOf(s), quoted, sizeof quoted);
            put(t, "'%s' %s: rastrel --explain %s gives a way out.\n", nameOf(s), cause, quoted);
            break;
        }
    }
    return t.length;
}

void printRefusalNote(const RefusalNote& note, std::FILE* stream) {
    char text[8192];
    const std::size_t n = formatRefusalNote(note, text, sizeof text);
    if (n != 0) std::fwrite(text, 1, n, stream);
}

// Shows the calculation in one of three shapes: two pictures, the complement of one, or a picture
// and a NUMBER. A second name that is not empty decides first, before the operator's character is
// looked at.
void printEcho(std::FILE* out, const char* dist, char opeChar, const char* src1, const char* src2,
               std::int32_t number) {
    if (src2 != nullptr && src2[0] != '\0') {
        std::fprintf(out, "\n'%s' = '%s' %c '%s'\n\n", dist, src1, opeChar, src2);
    } else if (opeChar == '~') {
        std::fprintf(out, "\n'%s' = %c '%s'\n\n", dist, '~', src1);
    } else {
        // The NUMBER is a 32-bit pattern held in a signed integer, so it is shown both ways:
        // ':4294967295' is stored as -1 and appears as -1 (0xFFFFFFFF).
        std::fprintf(out, "\n'%s' = '%s' %c %d (0x%X)\n\n", dist, src1, opeChar, number, unsigned(number));
    }
}

namespace {

// The header's kind, by the size of its information header.
const char* headerKind(std::uint32_t infoSize) {
    switch (infoSize) {
        case 12: return "the 12-byte OS/2 1.x header (BITMAPCOREHEADER)";
        case 16:
        case 64: return "an OS/2 2.x header";
        case 40: return "the 40-byte header (BITMAPINFOHEADER)";
        case 52: return "the 52-byte header (BITMAPV2INFOHEADER)";
        case 56: return "the 56-byte header (BITMAPV3INFOHEADER)";
        case 108: return "the 108-byte header (BITMAPV4HEADER)";
        case 124: return "the 124-byte header (BITMAPV5HEADER)";
        // Also the answer for sizes that make no sense at all, so callers can pass on whatever the
        // file's header said.
        default: return "a header of a size no BMP writer uses";
    }
}

// Words for the codes that the plain reader refuses. Codes 3 and 4 mean something else in OS/2's
// 64-byte header, which os2Coding words for --any-bmp's reader.
const char* compressionName(std::uint32_t code) {
    switch (code) {
        case 1: return "RLE8 (run-length encoded 8-bit pixels)";
        case 2: return "RLE4 (run-length encoded 4-bit pixels)";
        case 3: return "BI_BITFIELDS (pixels laid out by bit masks)";
        case 4: return "JPEG (a JPEG picture inside the BMP)";
        case 5: return "PNG (a PNG picture inside the BMP)";
        case 6: return "BI_ALPHABITFIELDS (pixels laid out by bit masks)";
        default: return "a compression no BMP reader knows";
    }
}

// Compares a given number of bytes instead of strings, because some signatures, such as TIFF's and
// the icon's, hold zero bytes at which strncmp would stop.
bool startsWith(const std::uint8_t* lead, const char* bytes, std::size_t n) { return std::memcmp(lead, bytes, n) == 0; }

// What a file that does not start with "BM" looks like, by its first bytes.
const char* lookalike(const std::uint8_t* lead) {
    // Reads at most 12 bytes of lead, the last four of them for WebP; the 16 that leadBytesOf
    // fills are enough for each test here.
    if (startsWith(lead, "\x89PNG\r\n\x1a\n", 8)) return "a PNG picture";
    if (startsWith(lead, "\xff\xd8\xff", 3)) return "a JPEG picture";
    if (startsWith(lead, "GIF87a", 6) || startsWith(lead, "GIF89a", 6)) return "a GIF picture";
    // The two byte orders of TIFF: "II" or "MM" names the order, and the number 42, which is '*',
    // follows as two bytes in that order.
    if (startsWith(lead, "II*\0", 4) || startsWith(lead, "MM\0*", 4)) return "a TIFF picture";
    // RIFF also begins WAV and AVI files, so the type at byte 8, behind the four bytes of the
    // size, has to match too.
    if (startsWith(lead, "RIFF", 4) && startsWith(lead + 8, "WEBP", 4)) return "a WebP picture";
    if (startsWith(lead, "qoif", 4)) return "a QOI picture";
    if (startsWith(lead, "\0\0\1\0", 4)) return "a Windows icon";
    // 'P' and a digit could begin any text, so white space must follow, as it does after netpbm's
    // magic numbers P1 to P7.
    if (lead[0] == 'P' && lead[1] >= '1' && lead[1] <= '7' &&
        (lead[2] == '\n' || lead[2] == ' ' || lead[2] == '\r' || lead[2] == '\t')) {
        return "a netpbm picture (PBM, PGM, PPM or PAM)";
    }
    if (startsWith(lead, "BA", 2) || startsWith(lead, "CI", 2) || startsWith(lead, "CP", 2) ||
        startsWith(lead, "IC", 2) || startsWith(lead, "PT", 2)) {
        return "an OS/2 bitmap array or icon";
    }
    // Null makes notBmpClause fall back to saying that the file does not start with "BM".
    return nullptr;
}

// The words for the values that refusals of --any-bmp's reader carry: the
// kind of picture inside a file (compression 4 or 5), OS/2's coding
// (compression 3 or 4 in a 64-byte header), and the coding that cannot
// have the file's bit count (compression 1, 2, or bit fields).
const char* embeddedKind(const Status& s) { return s.value[0] == 4 ? "JPEG" : "PNG"; }
// Only for kAnyOs2Compressed: in other headers the same codes 3 and 4 mean bit fields and a JPEG
// picture.
const char* os2Coding(const Status& s) { return s.value[0] == 3 ? "Huffman coding" : "RLE24"; }
// Reads value[1], since value[0] holds the bit count for this kind.
const char* codingOf(const Status& s) { return s.value[1] == 1 ? "RLE8" : s.value[1] == 2 ? "RLE4" : "a bit-field file"; }

// The name a converted copy of `name` may take: its last extension
// replaced by "-plain.bmp" when it is ".bmp", else by ".bmp".
void convertedName(const char* name, char* out, std::size_t room) {
    // The last separator bounds the search for a dot, so that one in a directory's name is not
    // taken for an extension: "pics.old/a" becomes "pics.old/a.bmp" and not "pics.bmp".
    const char* slash = nullptr;
    for (const char* c = name; *c != '\0'; ++c) {
        if (std::strchr(pathSeparators(), *c) != nullptr) slash = c;
    }
    const char* dot = std::strrchr(slash != nullptr ? slash : name, '.');
    // Without a dot, or with the only one at the very start as in ".hidden", the whole name is
    // kept and the new ending is added to it.
    const std::size_t stem = dot != nullptr && dot != name ? std::size_t(dot - name) : std::strlen(name);
    const bool bmp = dot != nullptr && (std::strcmp(dot, ".bmp") == 0 || std::strcmp(dot, ".BMP") == 0);
    // "a.png" gives "a.bmp", while "a.bmp" gives "a-plain.bmp", so that the suggested command does
    // not write over the file it reads.
    std::snprintf(out, room, "%.*s%s", int(stem), name, bmp ? "-plain.bmp" : ".bmp");
}

// How a way out begins: the first, or one after --any-bmp's.
const char* wayOutLead(bool another) { return another ? "  Another way out: " : "  A way out: "; }

// The way out of a file cut short: no tool makes the missing pixels.
void printCopyAgain(std::FILE* out, bool another) {
    std::fprintf(out, "%scopy it again, whole, from where it came, or make it again.\n", wayOutLead(another));
}

// The note on a name that looks like a NUMBER written without its colon.
void printNumberNote(std::FILE* out, const SourceVerdict& v) {
    // Set by explainCalculation for a second source that could not be read while parseNumber
    // accepts its name, as in "a.bmp add 16".
    if (v.looksLikeNumber) {
        std::fprintf(out, "  '%s' is taken as a file name: a NUMBER needs its colon, as in ':%s'.\n", v.name, v.name);
    }
}

// One command of a way out for a stream: the conversion put into the pipe
// that feeds the run, through standard input, or inside the process
// substitution that the name is (/dev/fd/N).
void printStreamCommand(std::FILE* out, const char* name, const char* conversion, const char* tool) {
    // A shell's <(...) reaches the program as a name such as /dev/fd/63. Descriptor 0 is standard
    // input, which a pipe feeds, so /dev/fd/0 gets the pipe's form.
    const bool substitution = std::strncmp(name, "/dev/fd/", 8) == 0 && std::strcmp(name + 8, "0") != 0;
    if (substitution) {
        std::fprintf(out, "    rastrel ... <(... | %s) ...   (%s)\n", conversion, tool);
    } else {
        std::fprintf(out, "    ... | %s | rastrel ... /dev/stdin ...   (%s)\n", conversion, tool);
    }
}

// The conversions that give a file a run reads: ImageMagick's with
// -type TrueColor where it would else keep few colours in 4 bits. Of a
// stream, read once, they go into the pipe that feeds it; Windows' shells
// get ImageMagick by the name it has there and Python by its own.
void printWayOut(std::FILE* out, const SourceVerdict& v, bool trueColor, bool another) {
    const char* name = v.name;
    const char* type = trueColor ? " -type TrueColor" : "";
    // A name of 259 bytes with "-plain.bmp" added needs 270 bytes with its terminator;
    // convertedName cuts a longer one at the buffer's end.
    char to[600];
    convertedName(name, to, sizeof to);
    // Decided before v.stream is looked at, so these shells get the commands on named files in
    // each case.
    if (userShell() == UserShell::kWindows) {
        std::fprintf(out, "%smake a plain BMP of it with one of\n", wayOutLead(another));
        std::fprintf(out, "    magick \"%s\" -compress none%s \"BMP3:%s\"   (ImageMagick)\n", name, type, to);
        // Python's r'...' takes the backslashes of a Windows path as they are; in an ordinary
        // string "\n" or "\t" inside a path would turn into another character.
        std::fprintf(out, "    python -c \"from PIL import Image; Image.open(r'%s').save(r'%s')\"   (Python; needs Pillow)\n",
                     name, to);
        return;
    }
    if (v.stream) {
        std::fprintf(out, "%sconvert it on its way in, in the pipe that feeds it, with one of\n", wayOutLead(another));
        // The longest command, with -type TrueColor, has 47 characters. Each lone '-' stands for
        // standard input or output, and BMP3 asks for the 40-byte header that the plain reader
        // takes.
        char conversion[64];
        std::snprintf(conversion, sizeof conversion, "convert - -compress none%s BMP3:-", type);
        printStreamCommand(out, name, conversion, "ImageMagick");
        printStreamCommand(out, name, "anytopnm | ppmtobmp -bpp=24", "netpbm");
        // Pillow wants a file it can seek in, which a pipe is not, so the input is first read
        // whole into memory. The format is named because standard output has no extension to tell
        // it from.
        printStreamCommand(out, name,
                           "python3 -c \"import io, sys; from PIL import Image; "
                           "Image.open(io.BytesIO(sys.stdin.buffer.read())).save(sys.stdout.buffer, 'BMP')\"",
                           "Python; needs Pillow");
        return;
    }
    std::fprintf(out, "%smake a plain BMP of it with one of\n", wayOutLead(another));
    std::fprintf(out, "    convert '%s' -compress none%s BMP3:'%s'   (ImageMagick)\n", name, type, to);
    // Without -bpp=24 ppmtobmp picks the smallest depth that holds the colours, which may be 4
    // bits, a depth the plain reader refuses.
    std::fprintf(out, "    anytopnm '%s' | ppmtobmp -bpp=24 > '%s'   (netpbm)\n", name, to);
    std::fprintf(out, "    python3 -c \"from PIL import Image; Image.open('%s').save('%s')\"   (Python; needs Pillow)\n",
                 name, to);
}

// The information header's size that a header refusal carries (the
// kinds past the reserved words).
std::uint32_t infoSizeOf(const Status& s) { return std::uint32_t(s.value[3]); }

// The first 16 bytes of a file that is no BMP, as the refusal carries them.
void leadBytesOf(const Status& s, std::uint8_t (&lead)[16]) {
    // The bytes are packed lowest first, eight to a value: byte 0 is the low byte of value[0], and
    // byte 9 is value[1] shifted right by 8.
    for (int i = 0; i < 16; ++i) lead[i] = std::uint8_t(std::uint64_t(s.value[i / 8]) >> (8 * (i % 8)));
}

// Why a file is no BMP, by the first bytes its refusal carries: what it
// looks like, or that it does not start with "BM".
void notBmpClause(const Status& s, char (&clause)[80]) {
    std::uint8_t lead[16];
    leadBytesOf(s, lead);
    const char* like = lookalike(lead);
    // sizeof gives 80 because clause is a reference to the array, not a pointer. The longest
    // clause, the one for netpbm, has 53 characters.
    std::snprintf(clause, sizeof clause, "%s%s", like != nullptr ? "it looks like " : "it does not start with \"BM\"",
                  like != nullptr ? like : "");
}

// Why a refused header is refused, from the values its status carries;
// true when the way out needs -type TrueColor (the depth or the colour
// table is the matter).
bool printHeaderReason(std::FILE* out, const Status& s) {
    // This kind and the next are handled before infoSizeOf is called, because they do not carry
    // the header's size: a file that is no BMP has its first 16 bytes in value[0] and value[1].
    if (s.kind == StatusKind::kHeaderNotBmp) {
        char why[80];
        notBmpClause(s, why);
        std::fprintf(out, "it is not a BMP file: %s.\n", why);
        return true;
    }
    if (s.kind == StatusKind::kHeaderReservedNotZero) {
        std::fprintf(out, "a reserved word of its header is not 0: it is damaged, or not a BMP file.\n");
        return true;
    }
    const std::uint32_t infoSize = infoSizeOf(s);
    // Told before any other reason, as in silentCause, since checks made on the 40-byte layout say
    // little about a header laid out otherwise.
    if (infoSize == 12) {
        std::fprintf(out, "it has %s, which is not read.\n", headerKind(infoSize));
        return true;
    }
    const bool plainHeader = infoSize == 40;
    switch (s.kind) {
        case StatusKind::kHeaderBadPlanes:
            std::fprintf(out, "its header says %u planes, not 1: it is damaged.\n", unsigned(s.value[0]));
            return true;
        case StatusKind::kHeaderCompressed:
            // value[0] is the compression code and value[1] the bits a pixel.
            std::fprintf(out, "its pixels are compressed: %s, in %s, %u bits a pixel; only uncompressed pixels are read.\n",
                         compressionName(std::uint32_t(s.value[0])), headerKind(infoSize), unsigned(s.value[1]));
            return true;
        case StatusKind::kHeaderSizeImageBeyondFile:
            std::fprintf(out,
                         "it is shorter than its pixels: it has %" PRIu32 " bytes, but its header puts their end at "
                         "byte %" PRIu64 " (bfOffBits %" PRIu32 " + biSizeImage %" PRIu32 "); it was cut short.\n",
                         std::uint32_t(s.value[0]), std::uint64_t(s.value[1]) + std::uint64_t(s.value[2]),
                         std::uint32_t(s.value[1]), std::uint32_t(s.value[2]));
            // printSourceVerdict treats this kind as a file cut short and advises a new copy, so
            // the returned value does not reach a conversion.
            return false;
        case StatusKind::kHeaderSizeImageBelowPicture:
            std::fprintf(out, "its header's biSizeImage (%" PRIu32 ") is smaller than its pixels: the header is wrong.\n",
                         std::uint32_t(s.value[0]));
            // The header's number is wrong but not the depth, so the conversion goes without -type
            // TrueColor.
            return false;
        case StatusKind::kHeaderBadOffset32:
        case StatusKind::kHeaderBadOffset24: {
            const unsigned bits = s.kind == StatusKind::kHeaderBadOffset32 ? 32 : 24;
            if (!plainHeader) {
                // The wrong offset follows from the longer header, so the header is named and the
                // offset is not.
                std::fprintf(out, "it has %s; at %u bits only the 40-byte header is read.\n", headerKind(infoSize), bits);
            } else {
                std::fprintf(out,
                             "its %u-bit pixels start at byte %" PRIu32 ", not right behind the 54-byte header "
                             "(a colour table or a gap lies between).\n",
                             bits, std::uint32_t(s.value[0]));
            }
            return false;
        }
        case StatusKind::kHeaderBadLut8:
            std::fprintf(out,
                         "its colour table, from byte 54 to byte %" PRIu32 ", is not a whole number of 4-byte entries.\n",
                         std::uint32_t(s.value[0]));
            return true;
        case StatusKind::kHeaderBadLut1:
            // Any other header moves the table away from byte 54, so the header is the reason
            // given; the count of entries in value[1] is told only for the 40-byte one.
            if (!plainHeader) {
                std::fprintf(out, "it is a 1-bit file with %s: its colour table does not start at byte 54, where it is read.\n",
                             headerKind(infoSize));
            } else {
                std::fprintf(out, "it is a 1-bit file whose colour table has %" PRId64 " entries, not 2.\n", s.value[1]);
            }
            return true;
        case StatusKind::kHeaderOffsetInHeader:
            // For this kind the pixel offset is in value[2]; value[0] and value[1] are the numbers
            // that writeFileSizeMessage prints.
            std::fprintf(out, "its header puts its pixels at byte %" PRIu32 ", inside the header: it is damaged.\n",
                         std::uint32_t(s.value[2]));
            return false;
        case StatusKind::kHeaderTruncated:
            std::fprintf(out,
                         "it is shorter than its pixels: it has %" PRId64 " bytes, its pixels need %" PRIu64
                         "; it was cut short.\n",
                         s.value[0], std::uint64_t(s.value[1]));
            return false;
        case StatusKind::kHeaderBadInfoSize:
            std::fprintf(out, "it is an 8-bit file with %s; at 8 bits only the 40-byte header is read.\n",
                         headerKind(infoSize));
            return true;
        case StatusKind::kBadBitCount:
            std::fprintf(out, "it has %u bits a pixel; only 1, 8, 24 and 32 are read.\n", unsigned(s.value[0]));
            return true;
        case StatusKind::kNoPictureSize:
            // Cast back to signed 32-bit numbers, so a negative width or height from the header
            // shows with its sign.
            std::fprintf(out, "its header gives it %" PRId32 " x %" PRId32 " pixels: no picture.\n",
                         std::int32_t(s.value[0]), std::int32_t(s.value[1]));
            return false;
        default:
            // kHeaderNoData ends here too; it is the one header kind for which printSourceVerdict
            // then offers no conversion.
            std::fprintf(out, "its header is refused.\n");
            return true;
    }
}

// What --explain adds to the reason of a refusal of --any-bmp's reader.
enum class AnyWayOut : std::uint8_t {
    kConvert,    // the conversions of printWayOut
    kCopyAgain,  // the file was cut short
    kTakeOut,    // a JPEG or PNG file is inside it, from bfOffBits on
    kMakeAgain,  // no common tool reads it
};

// Depends on the order of StatusKind: the kinds of --any-bmp's reader stand together, and a new
// one must go between these two to be explained by printAnyReason.
bool isAnyKind(StatusKind kind) { return kind >= StatusKind::kAnyNotBmp && kind <= StatusKind::kAnyRleCut; }

// A mask as the messages show it.
void maskText(std::int64_t mask, char (&text)[16]) { std::snprintf(text, sizeof text, "0x%08" PRIX32, std::uint32_t(mask)); }

// Why --any-bmp's reader refuses a file, from the values its status
// carries, and the way out that fits.
AnyWayOut printAnyReason(std::FILE* out, const Status& s) {
    // Room for masks as maskText writes them: "0x", eight digits and the terminator, 11 bytes of
    // the 16.
    char a[16];
    char b[16];
    switch (s.kind) {
        // Both readers carry the file's first 16 bytes in the same two values, so the status is
        // made again under the plain kind and worded by printHeaderReason. Its result is dropped,
        // as kConvert asks for true colour anyway.
        case StatusKind::kAnyNotBmp: printHeaderReason(out, fail(StatusKind::kHeaderNotBmp, nullptr, s.value[0], s.value[1])); break;
        case StatusKind::kAnyHeaderSize:
            std::fprintf(out, "its information header has %" PRId64 " bytes, a size no BMP writer uses.\n", s.value[0]);
            break;
        case StatusKind::kAnyHeaderCut:
            std::fprintf(out, "it has %" PRId64 " bytes, fewer than its header needs (%" PRId64 "); it was cut short.\n",
                         s.value[0], s.value[1]);
            return AnyWayOut::kCopyAgain;
        case StatusKind::kAnyEmbedded:
            std::fprintf(out, "it holds a %s picture (compression %" PRId64 "), which is not read.\n", embeddedKind(s),
                         s.value[0]);
            // The picture inside is a file of its own, so it is cut out and not converted;
            // printAnyWayOut finds its offset in value[1].
            return AnyWayOut::kTakeOut;
        case StatusKind::kAnyOs2Compressed:
            std::fprintf(out, "it is compressed with OS/2's %s (compression %" PRId64 " in a 64-byte header), which is not read.\n",
                         os2Coding(s), s.value[0]);
            return AnyWayOut::kMakeAgain;
        case StatusKind::kAnyUnknownCompression:
            std::fprintf(out, "its compression, %" PRId64 ", is none that a BMP reader knows.\n", s.value[0]);
            break;
        case StatusKind::kAnyBadBitCount:
            std::fprintf(out, "it has %" PRId64 " bits a pixel; 1, 2, 4, 8, 16, 24 and 32 are read.\n", s.value[0]);
            break;
        case StatusKind::kAnyBitCountForCompression:
            std::fprintf(out, "it has %" PRId64 " bits a pixel, which %s cannot have: its header is wrong.\n", s.value[0],
                         codingOf(s));
            break;
        case StatusKind::kAnyMasksOverlap:
            maskText(s.value[0], a);
            maskText(s.value[1], b);
            std::fprintf(out, "two of its bit-field masks share bits (%s and %s).\n", a, b);
            break;
        case StatusKind::kAnyMaskNotContiguous:
            maskText(s.value[0], a);
            std::fprintf(out, "its bit-field mask %s is not one run of bits.\n", a);
            break;
        case StatusKind::kAnyMaskBeyondPixel:
            maskText(s.value[0], a);
            std::fprintf(out, "its bit-field mask %s passes its %" PRId64 "-bit pixels.\n", a, s.value[1]);
            break;
        case StatusKind::kAnyNoPictureSize:
            std::fprintf(out, "its header gives it %" PRId64 " x %" PRId64 " pixels: no picture.\n", s.value[0], s.value[1]);
            break;
        case StatusKind::kAnyOffsetInHeader:
            std::fprintf(out, "its header puts its pixels at byte %" PRId64 ", inside the header, which ends at byte %" PRId64
                              ": it is damaged.\n",
                         s.value[0], s.value[1]);
            break;
        case StatusKind::kAnyTableBeyondFile:
            std::fprintf(out, "it has %" PRId64 " bytes, but its colour table ends at byte %" PRId64 "; it was cut short.\n",
                         s.value[0], s.value[1]);
            return AnyWayOut::kCopyAgain;
        case StatusKind::kAnyTruncated:
            std::fprintf(out, "it is shorter than its pixels: it has %" PRId64 " bytes, its pixels need %" PRId64
                              "; it was cut short.\n",
                         s.value[0], s.value[1]);
            return AnyWayOut::kCopyAgain;
        // A kind that isAnyKind accepts but that has no case above would get this text and the
        // advice to copy the file again, so a new kind needs its own case.
        default:  // kAnyRleCut
            std::fprintf(out, "its RLE stream ends with its %" PRId64 " bytes, before its end-of-picture code; it was cut short.\n",
                         s.value[0]);
            return AnyWayOut::kCopyAgain;
    }
    // Reached by the cases that break; those that need other advice than a conversion have
    // returned by now.
    return AnyWayOut::kConvert;
}

// The way out of a refusal of --any-bmp's reader.
void printAnyWayOut(std::FILE* out, const SourceVerdict& v, AnyWayOut any) {
    const char* name = v.name;
    const Status& s = v.status;
    switch (any) {
        // True colour is asked for whatever the reason was, and no way out has been printed before
        // this one.
        case AnyWayOut::kConvert: printWayOut(out, v, true, false); return;
        case AnyWayOut::kCopyAgain: printCopyAgain(out, false); return;
        case AnyWayOut::kTakeOut: {
            // The name with its extension .bmp (if it has that one) replaced.
            const char* slash = std::strrchr(name, '/');
            const char* dot = std::strrchr(slash != nullptr ? slash : name, '.');
            // Only an ending of exactly ".bmp" or ".BMP" is taken off: "a.bmp" gives "a.jpg",
            // while "a.dib" keeps its ending and gives "a.dib.jpg".
            const bool bmp = dot != nullptr && dot != name && (std::strcmp(dot, ".bmp") == 0 || std::strcmp(dot, ".BMP") == 0);
            const int stem = bmp ? int(dot - name) : int(std::strlen(name));
            const char* extension = s.value[0] == 4 ? "jpg" : "png";
            std::fprintf(out, "  A way out: the %s file inside it starts at byte %" PRId64 "; take it out with\n",
                         embeddedKind(s), s.value[1]);
            if (userShell() == UserShell::kWindows) {
                // A Python slice counts from 0, so the offset is used as it is, unlike in the tail
                // commands below.
                std::fprintf(out, "    python -c \"open(r'%.*s.%s', 'wb').write(open(r'%s', 'rb').read()[%" PRId64 ":])\"\n",
                             stem, name, extension, name, s.value[1]);
            } else if (v.stream) {
                // tail -c +N counts bytes from 1, so a picture at offset 54 needs +55. A stream's
                // name is no base for a new file's, hence the fixed 'picture'.
                std::fprintf(out, "    ... | tail -c +%" PRId64 " > 'picture.%s'\n", s.value[1] + 1, extension);
            } else {
                std::fprintf(out, "    tail -c +%" PRId64 " '%s' > '%.*s.%s'\n", s.value[1] + 1, name, stem, name, extension);
            }
            return;
        }
        case AnyWayOut::kMakeAgain:
            std::fprintf(out, "  A way out: no common tool reads it; make it again from the picture it came from.\n");
            return;
    }
}

}  // namespace

// Prints the whole verdict on one source. The line begun with "cannot be read: " is finished by
// exactly one reason, then come the note on the name and the ways out. Refusals of --any-bmp's
// reader take a path of their own and return early.
void printSourceVerdict(std::FILE* out, const SourceVerdict& v) {
    const Status& s = v.status;
    if (s.ok()) {
        std::fprintf(out, "'%s' can be read: %u-bit, %" PRId32 " x %" PRId32 " pixels.\n", v.name,
                     unsigned(v.bitCount), v.width, v.height);
        return;
    }
    std::fprintf(out, "'%s' cannot be read: ", v.name);
    // Stays false for failures of the system and of memory, and for a file too small or too large,
    // for which neither a conversion nor a new copy is offered.
    bool wayOut = false;
    bool trueColor = true;
    bool cut = false;
    switch (s.kind) {
        case StatusKind::kOpenError:
            // systemErrorWords may give null, and the sentence then ends without a reason.
            if (const char* words = systemErrorWords(s.systemError)) {
                std::fprintf(out, "it cannot be opened: %s.\n", words);
            } else {
                std::fprintf(out, "it cannot be opened.\n");
            }
            break;
        case StatusKind::kStatError: std::fprintf(out, "its size cannot be had from the system.\n"); break;
        case StatusKind::kReadError:
            // On Linux a directory can be opened for reading and only the read fails, so this case
            // turns up here and not under kOpenError.
            if (systemErrorIsDirectory(s.systemError)) {
                std::fprintf(out, "it is a directory, not a file.\n");
            } else if (const char* words = systemErrorWords(s.systemError)) {
                std::fprintf(out, "reading it fails: %s.\n", words);
            } else {
                std::fprintf(out, "reading it fails.\n");
            }
            break;
        case StatusKind::kTooSmall:
            // 54 bytes of headers and at least one byte of pixels make the 55.
            std::fprintf(out, "it has %" PRId64 " bytes, too few for a BMP file with pixels (55 at least).\n", s.value[0]);
            break;
        case StatusKind::kTooLarge:
            std::fprintf(out, "it has %" PRId64 " bytes; a file of 2 GiB or more is not read.\n", s.value[0]);
            break;
        case StatusKind::kNoMemory: std::fprintf(out, "there is no memory to hold it.\n"); break;
        default:
            // These kinds lay out their values differently from the plain reader's, so they must
            // not reach printHeaderReason with their own status.
            if (isAnyKind(s.kind)) {
                const AnyWayOut any = printAnyReason(out, s);
                printNumberNote(out, v);
                printAnyWayOut(out, v, any);
                return;
            }
            // Ends the line begun above and also says whether a conversion needs -type TrueColor.
            trueColor = printHeaderReason(out, s);
            wayOut = s.kind != StatusKind::kHeaderNoData;
            cut = s.kind == StatusKind::kHeaderTruncated || s.kind == StatusKind::kHeaderSizeImageBeyondFile;
            break;
    }
    // Comes before the ways out: a missing colon is often the whole matter, and no conversion
    // would help then.
    printNumberNote(out, v);
    // The plain reader's refusal of a file that --any-bmp's reads: that
    // option first. A stream cannot be read again to tell, but the same
    // bytes fed to an explanation with the option can.
    bool another = false;
    if (v.anyBmpReads) {
        // The depth and size are those that --any-bmp's reader found when judgeSource opened the
        // file a second time.
        std::fprintf(out, "  A way out: rastrel --any-bmp reads it: %u-bit, %" PRId32 " x %" PRId32 " pixels.\n",
                     unsigned(v.bitCount), v.width, v.height);
        // Makes the next advice begin with "Another way out".
        another = true;
    } else if (v.stream && wayOut && !cut && s.kind != StatusKind::kHeaderNotBmp) {
        // Not said of a stream that was cut or is no BMP, since a different BMP reader mends
        // neither.
        std::fprintf(out, "  A way out: --any-bmp may read it; rastrel --explain --any-bmp, fed the same input, says.\n");
        another = true;
    }
    // Asked before wayOut, which is true for a cut file as well; a conversion cannot bring back
    // missing pixels.
    if (cut) {
        printCopyAgain(out, another);
    } else if (wayOut) {
        printWayOut(out, v, trueColor, another);
    }
}

// Says whether the destination could be written, from the outcome of judgeDestination's trial or
// from the size check made before it. The texts for a directory, a result too large and success
// leave the system's reason out.
void printDestVerdict(std::FILE* out, const char* dist, DestProblem problem, std::int32_t systemError) {
    // The system's reason, where it gives one, after a colon.
    const char* reason = systemErrorWords(systemError);
    // Colon and reason are both set or both empty, so one format serves with and without a reason.
    const char* colon = reason != nullptr ? ": " : "";
    if (reason == nullptr) reason = "";
    switch (problem) {
        case DestProblem::kNone: std::fprintf(out, "'%s' can be written.\n", dist); return;
        case DestProblem::kCannotResolve:
            std::fprintf(out, "'%s' cannot be created: its directory cannot be reached%s%s.\n", dist, colon, reason);
            return;
        case DestProblem::kDirectory: std::fprintf(out, "'%s' cannot be created: it is a directory.\n", dist); return;
        case DestProblem::kReadOnly:
            std::fprintf(out, "'%s' cannot be created: the file exists and may not be written%s%s.\n", dist, colon, reason);
            return;
        case DestProblem::kCannotMake:
            std::fprintf(out, "'%s' cannot be created: no file can be made in its directory%s%s.\n", dist, colon, reason);
            return;
        case DestProblem::kCannotInspect:
            std::fprintf(out, "'%s' cannot be created: the system cannot say what is there%s%s.\n", dist, colon, reason);
            return;
        case DestProblem::kTrialLeft:
            std::fprintf(out, "'%s' can be written, but the trial's temporary file in its directory could not be removed%s%s.\n",
                         dist, colon, reason);
            return;
        case DestProblem::kResultTooLarge:
            // The file size in a BMP header is a 32-bit field, which is where the 4 GiB come from.
            std::fprintf(out, "'%s' cannot be created: the result would be larger than the 4 GiB a BMP header can describe.\n",
                         dist);
            return;
    }
}

// Takes the sizes from the verdicts, so both sources must have been read; explainCalculation calls
// it only then.
void printSizeMismatch(std::FILE* out, const SourceVerdict& a, const SourceVerdict& b) {
    std::fprintf(out, "The two sources differ in size: '%s' is %" PRId32 " x %" PRId32 ", '%s' is %" PRId32 " x %" PRId32
                      " pixels.\n",
                 a.name, a.width, a.height, b.name, b.width, b.height);
}

namespace {

// Whether a word (any ASCII letter case) is one slip away from a keyword:
// one letter more, one less, one changed, or two beside each other
// swapped; or the keyword followed by more letters ("multiply"), for a
// keyword of three letters.
bool slipOf(const char* word, const char* keyword) {
    // Bounds both the lowered copy and the distance table. The table has a column for each keyword
    // letter too, so a keyword may not be longer than this either; parseOpe takes none above 4
    // letters.
    constexpr std::size_t kLongest = 12;
    const std::size_t n = std::strlen(word);
    const std::size_t m = std::strlen(keyword);
    if (n == 0 || n > kLongest) return false;
    char w[kLongest];
    for (std::size_t i = 0; i < n; ++i) w[i] = lowerAscii(word[i]);
    // n > m ensures that the compared letters were all filled in, as w has no terminator.
    // "multiply" passes for "mul", while "or" is left out by its length, so "orange" does not
    // suggest it.
    if (m == 3 && n > m && std::strncmp(w, keyword, m) == 0) return true;
    // The distance of the two, counting a swap of neighbours as one step.
    std::size_t d[kLongest + 1][kLongest + 1];
    // The borders: turning i letters into nothing takes i steps, and making j letters from nothing
    // takes j.
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t change = w[i - 1] == keyword[j - 1] ? 0 : 1;
            // The cheapest of three steps: drop a letter of the word, add one of the keyword, or
            // keep or change the current one. "ad" reaches "add" by one added letter.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && w[i - 1] == keyword[j - 2] && w[i - 2] == keyword[j - 1]) {
                // For "nto" and "not" the last two letters match crosswise, so the distance is
                // d[1][1] + 1 = 1; without this step it would be 2 and the swap would not count as
                // one slip.
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    // Exactly one step: 0 would be the keyword itself, which is no slip, and 2 would match nearly
    // anything against words this short.
    return d[n][m] == 1;
}

// Says which operators of the form a word that is none may have meant:
// the ones it is a slip of, or the one whose character the echo shows
// ("+" for add).
void printNearOperators(std::FILE* out, const char* word, unsigned form) {
    const OpeDef* near[16];
    std::size_t count = 0;
    for (const OpeDef& d : opeTable()) {
        // Operators that do not exist in the asked form are passed over, as advice to use one
        // would fail again. The second test keeps the writes inside near.
        if ((d.forms & form) == 0 || count == std::size(near)) continue;
        const bool echoChar = word[0] == char(d.code) && word[1] == '\0';
        if (echoChar || slipOf(word, d.keyword)) near[count++] = &d;
    }
    if (count == 0) return;
    std::fprintf(out, "  It may be ");
    for (std::size_t i = 0; i < count; ++i) {
        // Two are joined as 'a' or 'b', three as 'a', 'b' or 'c'.
        const char* glue = i == 0 ? "" : i + 1 == count ? " or " : ", ";
        std::fprintf(out, "%s'%s'", glue, near[i]->keyword);
    }
    std::fprintf(out, ".\n");
}

}  // namespace

// Finds which rule of parseCommandLine the line broke, testing from the number of words to the
// last word and then the operator. It expects a line that was refused for its shape: the sentences
// name a fault without checking that there is one.
void printShapeProblem(std::FILE* out, int words, const char* const* word) {
    // word[0] is the destination, word[1] "=".
    if (words == 4) {
        // With "=" in its place and four words, the operator is the only thing parseCommandLine
        // can have refused.
        std::fprintf(out, "'%s' is not an operator of the not form: write 'not'.\n", word[2]);
    } else if (words != 5) {
        std::fprintf(out, "A calculation has four or five words after --explain, not %d: 'DIST = not SRC' or 'DIST = SRC1 OPE SRC2|:NUMBER'.\n", words);
    } else if (word[4][0] == '\0') {
        std::fprintf(out, "The word after '%s' is empty: neither a file nor a NUMBER.\n", word[3]);
    } else if (word[4][0] == ':' && opeInForm(word[3], kFormNumber) != nullptr) {
        // The operator does take a NUMBER and the colon is there, so only the digits can be wrong,
        // as in ':12x'.
        std::fprintf(out, "'%s' is not a NUMBER: ':' and 0 to 4294967295, or ':0x' and 1 to 8 hexadecimal digits.\n",
                     word[4]);
    } else if (word[4][0] != ':' && opeInForm(word[3], kFormNumber) != nullptr &&
               opeInForm(word[3], kFormImage) == nullptr) {
        // Reached by an operator that has the NUMBER form and no picture form, such as set.
        std::fprintf(out, "'%s' takes a NUMBER, not a second picture: write '%s :NUMBER', as in ':0x00f0f0f0'.\n",
                     word[3], word[3]);
    } else {
        // What remains is a word that is no operator of the form. The first character of the last
        // word decides which form was meant, as it does in parseCommandLine.
        const bool number = word[4][0] == ':';
        std::fprintf(out, "'%s' is not an operator of this form (%s).\n", word[3],
                     number ? "and, or, exor, add, sub, mul, div, cmp, set with a NUMBER"
                            : "and, or, exor, add, sub, mul, div, cmp with a second picture");
        printNearOperators(out, word[3], number ? kFormNumber : kFormImage);
    }
}

// What word and fixed hold depends on the mistake, as readGluedEquals and readOperatorMistakes
// record them. fixed is null for a glued '=' and for a misplaced 'not', whose texts do not use it.
void printLineMistake(std::FILE* out, LineMistake mistake, const char* word, const char* fixed) {
    switch (mistake) {
        case LineMistake::kGluedEquals:
            std::fprintf(out, "'%s' has the '=' glued to it: '=' is a word of its own, with a blank on each side.\n", word);
            return;
        case LineMistake::kGluedNumber: {
            // Not null here, because the mistake is recorded only where colonAfterOperator found a
            // colon. For "add:16" the three characters before it and the fixed ":16" give 'add
            // :16'.
            const char* colon = std::strchr(word, ':');
            std::fprintf(out, "'%s' is an operator glued to its NUMBER: write '%.*s %s', with a blank before the colon.\n",
                         word, int(colon - word), word, fixed);
            return;
        }
        case LineMistake::kNotAfterSource:
            // Here word is the source, not the operator, so the sentence can show the right order.
            std::fprintf(out, "'not' comes after its source: write 'not %s', the operator first.\n", word);
            return;
        case LineMistake::kNumberWithoutColon:
            // Here word is the operator and fixed the NUMBER with its colon added: "set" and ":16"
            // give 'set :16'.
            std::fprintf(out, "'%s' takes a NUMBER, and a NUMBER needs its colon: write '%s %s'.\n", word, word, fixed);
            return;
    }
}

// Prints the repaired line as a command to be pasted, so each word must come back from the user's
// shell unchanged. word[0] is the destination, as the program's name is written by the format
// itself.
void printReadLine(std::FILE* out, int words, const char* const* word, bool withAnyBmp) {
    std::fprintf(out, "  A way out: rastrel%s", withAnyBmp ? " --any-bmp" : "");
    // Quoted only where the shell would take the word apart; on Windows
    // cmd takes '^' for its own and PowerShell ',' and '@', and '%' goes
    // quoted too (cmd still reads a %variable% within the quotes).
    const char* const plainMarks = userShell() == UserShell::kWindows ? "._-+:=/" : "._-+,:=/@%^";
    for (int i = 0; i < words; ++i) {
        // An empty word has to be quoted, or the shell would drop it and the later words would
        // move up.
        bool plain = word[i][0] != '\0';
        for (const char* c = word[i]; *c != '\0' && plain; ++c) {
            // Only ASCII letters, digits and the listed marks go bare; a blank, a quote or any
            // byte above 127 has the word quoted.
            plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                    std::strchr(plainMarks, *c) != nullptr;
        }
        char quoted[2048];
        // The buffer is filled only for a word that needs quotes, and is read below only in that
        // case.
        if (!plain) quotedName(word[i], quoted, sizeof quoted);
        std::fprintf(out, " %s", plain ? word[i] : quoted);
    }
    std::fprintf(out, "\n");
}

void printExplainedNameTooLong(std::FILE* out, const char* name) {
    // The 259 is kNameMax written out in the text, so the two must change together.
    std::fprintf(out, "'%s' is longer than the 259 bytes a name may have: shorten the path.\n", name);
}

// explainCalculation calls it only when the whole calculation would succeed, as the count comes
// from the trial of the destination.
void printExplainedThreads(std::FILE* out, unsigned threads) {
    std::fprintf(out, "The result would be made on %u thread%s.\n", threads, threads == 1 ? "" : "s");
}

// readOk tells whether the line as repaired would succeed. The line as typed fails in both cases,
// and explainCalculation returns 1 after either sentence.
void printMistakenSummary(std::FILE* out, bool readOk) {
    if (readOk) {
        std::fputs("The calculation would fail as written, and succeed as the way out writes it.\n", out);
    } else {
        // With the files at fault too, the repaired line would not help, so the ordinary sentence
        // for failure is used.
        printExplainSummary(out, true, false);
    }
}

// The closing sentence of an explanation: calculation picks between the wording for one
// calculation and that for a list of files, and ok must agree with the exit status the caller
// returns.
void printExplainSummary(std::FILE* out, bool calculation, bool ok) {
    if (calculation) {
        std::fputs(ok ? "The calculation would succeed.\n" : "The calculation would fail.\n", out);
    } else {
        std::fputs(ok ? "Every file can be read.\n" : "Not every file can be read.\n", out);
    }
}
