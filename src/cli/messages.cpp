#include "cli/messages.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

// The compiler checks every format below against its arguments, as it
// checks printf's own (MinGW names its printf family's kind itself).
#if defined(__MINGW_PRINTF_FORMAT)
#define RASTREL_CHECKED_FORMAT(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define RASTREL_CHECKED_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define RASTREL_CHECKED_FORMAT(f, a)
#endif

namespace {

// A text being made in a buffer of `room` bytes, always terminated: what
// does not fit is cut.
struct Text {
    char* at;
    std::size_t room;
    std::size_t length = 0;
};

RASTREL_CHECKED_FORMAT(2, 3) void put(Text& text, const char* format, ...) {
    if (text.length + 1 >= text.room) return;
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text.at + text.length, text.room - text.length, format, args);
    va_end(args);
    if (n < 0) return;
    text.length = std::min(text.length + std::size_t(n), text.room - 1);
}

const char* nameOf(const Status& s) { return s.name != nullptr ? s.name : ""; }

// The text of each kind that has one, written by a function of its own.
struct Message {
    StatusKind kind;
    void (*write)(const Status& s, Text& text);
};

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
    {StatusKind::kHeaderTruncated,
     [](const Status& s, Text& t) {
         put(t, "Unexpected file size. %" PRId64 ", %" PRIu64 "\n", s.value[0], std::uint64_t(s.value[1]));
     }},
    {StatusKind::kHeaderBadInfoSize,
     [](const Status& s, Text& t) { put(t, "Unexpected header size. %" PRId64 "\n", s.value[0]); }},
    {StatusKind::kBadBitCount, [](const Status& s, Text& t) { put(t, "Unsupported bit count. %" PRId64 "\n", s.value[0]); }},
    {StatusKind::kNoPictureSize, [](const Status&, Text& t) { put(t, "Couldn't allocate memory. destination\n"); }},
    {StatusKind::kCannotCreate, [](const Status& s, Text& t) { put(t, "File '%s' cannot create.\n", nameOf(s)); }},
    {StatusKind::kWriteError, [](const Status& s, Text& t) { put(t, "'%s' write error.\n", nameOf(s)); }},
    {StatusKind::kNameTooLong, [](const Status& s, Text& t) { put(t, "'%s' name too long.\n", nameOf(s)); }},
    {StatusKind::kBadCommandLine,
     [](const Status& s, Text& t) {
         if (s.value[0] == 0) {
             put(t, "The command line cannot be read: one of its words is not valid UTF-16.\n");
         } else {
             put(t, "The command line cannot be read (system error %" PRId64 ").\n", s.value[0]);
         }
     }},
    // Refused without a word: the first six header kinds and a size
    // mismatch of the two sources have no entry.
};

}  // namespace

std::size_t formatStatus(const Status& status, char* text, std::size_t room) {
    text[0] = '\0';
    if (room < 2) return 0;
    for (const Message& m : kMessages) {
        if (m.kind != status.kind) continue;
        Text made{text, room};
        m.write(status, made);
        return made.length;
    }
    return 0;
}

void printStatus(const Status& status, std::FILE* stream) {
    // Room for any name a run holds, and for the long paths of the tests.
    char text[8192];
    const std::size_t n = formatStatus(status, text, sizeof text);
    if (n != 0) std::fwrite(text, 1, n, stream);
}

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

void printEcho(std::FILE* out, const char* dist, char opeChar, const char* src1, const char* src2,
               std::int32_t number) {
    if (src2 != nullptr && src2[0] != '\0') {
        std::fprintf(out, "\n'%s' = '%s' %c '%s'\n\n", dist, src1, opeChar, src2);
    } else if (opeChar == '~') {
        std::fprintf(out, "\n'%s' = %c '%s'\n\n", dist, '~', src1);
    } else {
        std::fprintf(out, "\n'%s' = '%s' %c %d (0x%X)\n\n", dist, src1, opeChar, number, unsigned(number));
    }
}
