#include "cli/messages.h"

#include <cinttypes>
#include <cstring>

namespace {

// The text of each kind that has one. In a text, %s stands for the
// status's name, %1 and %2 for its two numbers in signed decimal, and %u1
// and %u2 for them taken as unsigned 64-bit values.
struct Message {
    StatusKind kind;
    const char* text;
};

constexpr Message kMessages[] = {
    {StatusKind::kOpenError, "'%s' open error.\n"},
    {StatusKind::kStatError, "'%s' stat error.\n"},
    {StatusKind::kTooLarge, "'%s' file size error. too large(%1 Byte)\n"},
    {StatusKind::kTooSmall, "'%s' file size erro. too small(%1 Byte)\n"},
    {StatusKind::kReadError, "'%s' read error.\n"},
    {StatusKind::kNoMemory, "Couldn't allocate memory.\n"},
    {StatusKind::kHeaderBadLut8, "Unexpected lut size. %1, %2\n"},
    {StatusKind::kHeaderBadLut1, "Unexpected, requirement is 2, lut size. %1, %2\n"},
    {StatusKind::kHeaderTruncated, "Unexpected file size. %1, %u2\n"},
    {StatusKind::kHeaderBadInfoSize, "Unexpected header size. %1\n"},
    {StatusKind::kBadBitCount, "Unsupported bit count. %1\n"},
    {StatusKind::kNoPictureSize, "Couldn't allocate memory. destination\n"},
    {StatusKind::kCannotCreate, "File '%s' cannot create.\n"},
    {StatusKind::kWriteError, "'%s' write error.\n"},
    {StatusKind::kNameTooLong, "'%s' name too long.\n"},
    // Refused without a word: the first six header kinds and a size
    // mismatch of the two sources have no entry.
};

const char* textOf(StatusKind kind) {
    for (const Message& m : kMessages) {
        if (m.kind == kind) return m.text;
    }
    return nullptr;
}

// Appends n bytes to text, as many as fit.
void append(char* text, std::size_t room, std::size_t& at, const char* bytes, std::size_t n) {
    const std::size_t fits = at + n < room ? n : room - 1 - at;
    std::memcpy(text + at, bytes, fits);
    at += fits;
}

}  // namespace

std::size_t formatStatus(const Status& status, char* text, std::size_t room) {
    text[0] = '\0';
    const char* format = textOf(status.kind);
    if (format == nullptr || room < 2) return 0;
    std::size_t at = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            const char* name = status.name != nullptr ? status.name : "";
            append(text, room, at, name, std::strlen(name));
            ++p;
        } else if (p[0] == '%' && (p[1] == '1' || p[1] == '2' || (p[1] == 'u' && (p[2] == '1' || p[2] == '2')))) {
            const bool asUnsigned = p[1] == 'u';
            const std::int64_t value = status.value[p[asUnsigned ? 2 : 1] - '1'];
            char digits[24];
            const int n = asUnsigned ? std::snprintf(digits, sizeof digits, "%" PRIu64, std::uint64_t(value))
                                     : std::snprintf(digits, sizeof digits, "%" PRId64, value);
            append(text, room, at, digits, std::size_t(n));
            p += asUnsigned ? 2 : 1;
        } else {
            append(text, room, at, p, 1);
        }
    }
    text[at] = '\0';
    return at;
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
