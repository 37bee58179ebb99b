#include "cli/explain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "bitmap/bmp_source.h"
#include "bitmap/bmp_write.h"
#include "cli/calc_request.h"
#include "cli/messages.h"
#include "platform/destination.h"

namespace {

bool isDirectory(const char* name) {
    std::error_code ec;
    const std::filesystem::path path(std::u8string_view(reinterpret_cast<const char8_t*>(name)));
    return std::filesystem::is_directory(path, ec);
}

// A source as a run checks it, with the system's reason where the check
// failed on a call to the system.
SourceVerdict judgeSource(const char* name, SourceFile& source) {
    SourceVerdict v;
    v.name = name;
    errno = 0;
    v.status = openBmpSource(name, source);
    v.systemError = v.status.ok() ? 0 : errno;
    if (v.status.kind == StatusKind::kOpenError || v.status.kind == StatusKind::kReadError) {
        v.directory = isDirectory(name);
    }
    v.detail = source.refused;
    v.size = source.size;
    if (v.status.ok()) {
        v.bitCount = source.layout.bitCount;
        v.width = source.layout.width;
        v.height = source.layout.height;
    }
    return v;
}

// Whether a run could make dist: its own steps up to the first byte,
// taken with the destination's interface. A new file is tried for real:
// the run's temporary file is made beside it and removed at once.
DestProblem judgeDestination(const char* dist, int& systemError) {
    systemError = 0;
    DestPlace place;
    errno = 0;
    if (!resolveDestination(dist, place).ok()) {
        systemError = errno;
        return DestProblem::kCannotResolve;
    }
    errno = 0;
    const DestFacts facts = inspectDestination(place);
    if (facts.exists && !facts.regular) {
        // Written in place: a device or a FIFO takes it, a directory not.
        return isDirectory(dist) ? DestProblem::kDirectory : DestProblem::kNone;
    }
    if (!place.inDirectory() && !facts.exists) return DestProblem::kCannotResolve;
    if (facts.regular && !facts.writable) {
        systemError = errno;
        return DestProblem::kReadOnly;
    }
    if (facts.regular && facts.links > 1) return DestProblem::kNone;
    TempFile temp;
    errno = 0;
    if (!makeTemporary(place, facts, temp).ok()) {
        systemError = errno;
        // An existing file that may be written is then written in place.
        return facts.regular ? DestProblem::kNone : DestProblem::kCannotMake;
    }
    removeTemporary(place, temp);
    return DestProblem::kNone;
}

int explainCalculation(const CalcRequest& request) {
    bool ok = true;
    SourceFile first;
    const SourceVerdict one = judgeSource(request.src1, first);
    printSourceVerdict(stdout, one);
    ok = ok && one.status.ok();
    if (request.src2[0] != '\0') {
        SourceFile second;
        SourceVerdict two = judgeSource(request.src2, second);
        std::int32_t number = 0;
        two.looksLikeNumber = !two.status.ok() && parseNumber(request.src2, number) == 0;
        printSourceVerdict(stdout, two);
        ok = ok && two.status.ok();
        if (one.status.ok() && two.status.ok() && (one.width != two.width || one.height != two.height)) {
            printSizeMismatch(stdout, one, two);
            ok = false;
        }
    }
    int systemError = 0;
    DestProblem problem = DestProblem::kNone;
    if (one.status.ok() && !bmp32FitsHeader(one.width, one.height)) {
        problem = DestProblem::kResultTooLarge;
    } else {
        problem = judgeDestination(request.dist, systemError);
    }
    printDestVerdict(stdout, request.dist, problem, systemError);
    ok = ok && problem == DestProblem::kNone;
    printExplainSummary(stdout, true, ok);
    return ok ? 0 : 1;
}

int explainFiles(int words, const char* const* word) {
    bool ok = true;
    for (int i = 0; i < words; ++i) {
        SourceFile source;
        const SourceVerdict v = judgeSource(word[i], source);
        printSourceVerdict(stdout, v);
        ok = ok && v.status.ok();
    }
    printExplainSummary(stdout, false, ok);
    return ok ? 0 : 1;
}

}  // namespace

int runExplain(int words, const char* const* word) {
    int status = 1;
    if (words >= 2 && std::strcmp(word[1], "=") == 0) {
        // parseCommandLine counts the program's name as a word: the one
        // before word[0] is "--explain".
        CalcRequest request;
        const ParsedLine parsed = parseCommandLine(words + 1, word - 1, request);
        if (parsed.verdict == LineVerdict::kOk) {
            status = explainCalculation(request);
        } else {
            if (parsed.verdict == LineVerdict::kNameTooLong) {
                printExplainedNameTooLong(stdout, parsed.longName);
            } else {
                printShapeProblem(stdout, words, word);
            }
            printExplainSummary(stdout, true, false);
        }
    } else {
        status = explainFiles(words, word);
    }
    return std::fflush(stdout) == 0 ? status : 1;
}
