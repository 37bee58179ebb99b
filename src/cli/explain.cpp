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
#include "engine/result_file.h"

namespace {

bool isDirectory(const char* name) {
    std::error_code ec;
    const std::filesystem::path path(std::u8string_view(reinterpret_cast<const char8_t*>(name)));
    return std::filesystem::is_directory(path, ec);
}

// A source as a run checks it, with the system's reason where the check
// failed on a call to the system.
SourceVerdict judgeSource(const char* name, SourceFile& source, BmpReader reader) {
    SourceVerdict v;
    v.name = name;
    errno = 0;
    v.status = openBmpSource(name, source, reader);
    v.systemError = v.status.ok() ? 0 : errno;
    if (v.status.kind == StatusKind::kOpenError || v.status.kind == StatusKind::kReadError) {
        v.directory = isDirectory(name);
    }
    if (v.status.ok()) {
        v.bitCount = source.layout.bitCount;
        v.width = source.layout.width;
        v.height = source.layout.height;
    }
    return v;
}

// Whether a run could make dist: the run's own first step, which makes
// the temporary file of a new file or a replacement; it goes with
// `result`, before anything else is done.
DestProblem judgeDestination(const char* dist, std::uint64_t bytes, int& systemError) {
    ResultFile result;
    errno = 0;
    if (result.prepare(dist, bytes).ok()) {
        systemError = 0;
        // Written in place: a device or a FIFO takes it, a directory not.
        return result.inPlace() && result.exists() && isDirectory(dist) ? DestProblem::kDirectory : DestProblem::kNone;
    }
    systemError = errno;
    switch (result.refusal()) {
        case ResultRefusal::kReadOnly: return DestProblem::kReadOnly;
        case ResultRefusal::kNoTemporary: return DestProblem::kCannotMake;
        default: return DestProblem::kCannotResolve;
    }
}

int explainCalculation(const CalcRequest& request) {
    bool ok = true;
    SourceFile first;
    const SourceVerdict one = judgeSource(request.src1, first, request.reader);
    printSourceVerdict(stdout, one);
    ok = ok && one.status.ok();
    if (request.src2[0] != '\0') {
        SourceFile second;
        SourceVerdict two = judgeSource(request.src2, second, request.reader);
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
        const std::uint64_t bytes = one.status.ok() ? bmp32FileBytes(one.width, one.height) : kBmp32HeaderBytes;
        problem = judgeDestination(request.dist, bytes, systemError);
    }
    printDestVerdict(stdout, request.dist, problem, systemError);
    ok = ok && problem == DestProblem::kNone;
    printExplainSummary(stdout, true, ok);
    return ok ? 0 : 1;
}

int explainFiles(int words, const char* const* word, BmpReader reader) {
    bool ok = true;
    for (int i = 0; i < words; ++i) {
        SourceFile source;
        const SourceVerdict v = judgeSource(word[i], source, reader);
        printSourceVerdict(stdout, v);
        ok = ok && v.status.ok();
    }
    printExplainSummary(stdout, false, ok);
    return ok ? 0 : 1;
}

}  // namespace

int runExplain(int words, const char* const* word, BmpReader reader) {
    int status = 1;
    if (words >= 2 && std::strcmp(word[1], "=") == 0) {
        // parseCommandLine counts the program's name as a word: the one
        // before word[0] is "--explain".
        CalcRequest request;
        const ParsedLine parsed = parseCommandLine(words + 1, word - 1, request);
        if (parsed.verdict == LineVerdict::kOk) {
            request.reader = reader;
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
        status = explainFiles(words, word, reader);
    }
    return std::fflush(stdout) == 0 ? status : 1;
}
