#include "cli/calc_request.h"

#include <cstdio>
#include <cstring>

#include "cli/messages.h"

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

namespace {

bool matchesKeyword(const char* word, std::size_t length, const char* keyword) {
    if (std::strlen(keyword) != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (lowerAscii(word[i]) != keyword[i]) return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Copies a name of at most kNameMax bytes; zero bytes fill the rest.
void copyName(char (&buffer)[kNameBuffer], const char* word) {
    std::memset(buffer, 0, kNameBuffer);
    std::memcpy(buffer, word, std::strlen(word));
}

// The first of the names (null ones skipped) longer than kNameMax bytes, or
// null when every one fits.
const char* firstLongName(const char* dist, const char* src1, const char* src2) {
    for (const char* name : {dist, src1, src2}) {
        if (name != nullptr && std::strlen(name) > kNameMax) return name;
    }
    return nullptr;
}

// The verdict on a command line of a valid shape whose names are these.
ParsedLine acceptNames(CalcRequest& request, const char* dist, const char* src1, const char* src2) {
    if (const char* tooLong = firstLongName(dist, src1, src2)) {
        return {LineVerdict::kNameTooLong, tooLong};
    }
    copyName(request.dist, dist);
    copyName(request.src1, src1);
    if (src2 != nullptr) copyName(request.src2, src2);
    return {LineVerdict::kOk, nullptr};
}

}  // namespace

int parseOpe(const char* word) {
    const std::size_t length = std::strlen(word);
    if (length < 2 || length > 4) return 0;
    for (const OpeDef& d : opeTable()) {
        if (matchesKeyword(word, length, d.keyword)) return d.code;
    }
    return 0;
}

const OpeDef* opeInForm(const char* word, unsigned form) {
    const OpeDef* d = findOpe(OpeCode(parseOpe(word)));
    return d != nullptr && (d->forms & form) != 0 ? d : nullptr;
}

int parseNumber(const char* text, std::int32_t& number) {
    const std::size_t n = std::strlen(text);
    if (n == 0) return -1;
    std::uint32_t value = 0;
    if (n > 2 && text[0] == '0' && text[1] == 'x') {
        if (n > 10) return -1;  // at most 8 hexadecimal digits
        for (std::size_t i = 2; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0) return -1;
            value = value * 16 + std::uint32_t(d);
        }
    } else {
        // Exact up to 4294967295; any larger value is refused, however many
        // leading zeros it has. The running value never exceeds 2^32 * 10.
        std::uint64_t wide = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            wide = wide * 10 + std::uint64_t(text[i] - '0');
            if (wide > 0xFFFFFFFFu) return -1;
        }
        value = std::uint32_t(wide);
    }
    number = std::int32_t(value);
    return 0;
}

ParsedLine parseCommandLine(int argc, const char* const* argv, CalcRequest& request) {
    request = CalcRequest{};
    const ParsedLine usage{LineVerdict::kUsage, nullptr};
    if (argc != 5 && argc != 6) return usage;
    if (std::strcmp(argv[2], "=") != 0) return usage;

    if (argc == 5) {
        request.ope = opeInForm(argv[3], kFormNot);
        if (request.ope == nullptr) return usage;
        return acceptNames(request, argv[1], argv[4], nullptr);
    }

    // An empty word here (an unset shell variable, say) names neither a
    // file nor a NUMBER.
    if (argv[5][0] == '\0') return usage;
    const bool numberForm = argv[5][0] == ':';
    request.ope = opeInForm(argv[4], numberForm ? kFormNumber : kFormImage);
    if (request.ope == nullptr) return usage;
    if (numberForm) {
        if (parseNumber(argv[5] + 1, request.number) != 0) return usage;
        return acceptNames(request, argv[1], argv[3], nullptr);
    }
    return acceptNames(request, argv[1], argv[3], argv[5]);
}

LineOptions takeLineOptions(int argc, const char* const* argv) {
    LineOptions options;
    for (;;) {
        const int next = 1 + options.skipped;  // the first word not taken
        if (options.explain) {
            if (argc - next >= 2 && std::strcmp(argv[next + 1], "=") == 0) break;
        } else {
            CalcRequest scratch;
            if (parseCommandLine(argc - options.skipped, argv + options.skipped, scratch).verdict != LineVerdict::kUsage) {
                break;
            }
        }
        if (next >= argc) break;
        if (!options.explain && std::strcmp(argv[next], "--explain") == 0) {
            options.explain = true;
        } else if (options.reader == BmpReader::kPlain && std::strcmp(argv[next], "--any-bmp") == 0) {
            options.reader = BmpReader::kAny;
        } else {
            break;
        }
        ++options.skipped;
    }
    return options;
}

void writeUsage(std::FILE* stream) { std::fputs(kUsage, stream); }
