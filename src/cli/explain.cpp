#include "cli/explain.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bitmap/bmp_source.h"
#include "bitmap/bmp_write.h"
#include "cli/calc_request.h"
#include "cli/messages.h"
#include "engine/band_driver.h"
#include "engine/result_file.h"
#include "engine/thread_count.h"
#include "platform/console.h"

namespace {

// Whether the plain reader's refusal is one of the file's bytes, which
// --any-bmp's reader may judge otherwise: its header, or a size below
// the plain header's.
bool refusedByItsBytes(const Status& s) {
    return s.kind == StatusKind::kTooSmall ||
           (s.kind >= StatusKind::kHeaderNoData && s.kind <= StatusKind::kNoPictureSize);
}

// A source as a run checks it, by the reader the run would use; its
// status holds the system's reason where the check failed on a call to the
// system. A file that the plain reader refuses is tried by --any-bmp's,
// unless it is a stream, which gave its bytes once.
SourceVerdict judgeSource(const char* name, SourceFile& source, BmpReader reader) {
    SourceVerdict v;
    v.name = name;
    v.status = openBmpSource(name, source, reader);
    v.stream = namesStream(name);
    const SourceFile* read = v.status.ok() ? &source : nullptr;
    SourceFile again;
    if (!v.status.ok() && reader == BmpReader::kPlain && !v.stream && refusedByItsBytes(v.status) &&
        openBmpSource(name, again, BmpReader::kAny).ok()) {
        v.anyBmpReads = true;
        read = &again;
    }
    if (read != nullptr) {
        v.bitCount = read->layout.bitCount;
        v.width = read->layout.width;
        v.height = read->layout.height;
    }
    return v;
}

// Whether a run could make dist: the run's own first step, which makes
// the temporary file of a new file or a replacement (without a name on
// Linux, so that nothing is left to remove), and then drops it.
// systemError is the system's code of the refusal, if any.
DestProblem judgeDestination(const char* dist, std::uint64_t bytes, std::int32_t& systemError) {
    ResultFile result;
    const Status prepared = result.prepare(dist, bytes);
    systemError = prepared.systemError;
    if (prepared.ok()) {
        const Status discarded = result.discard();
        systemError = discarded.systemError;
        return discarded.ok() ? DestProblem::kNone : DestProblem::kTrialLeft;
    }
    switch (result.refusal()) {
        case ResultRefusal::kReadOnly: return DestProblem::kReadOnly;
        case ResultRefusal::kNoTemporary: return DestProblem::kCannotMake;
        case ResultRefusal::kDirectory: return DestProblem::kDirectory;
        case ResultRefusal::kUnknown: return DestProblem::kCannotInspect;
        default: return DestProblem::kCannotResolve;
    }
}

int explainCalculation(const CalcRequest& request) {
    bool ok = true;
    SourceFile first;
    const SourceVerdict one = judgeSource(request.src1, first, request.reader);
    printSourceVerdict(stdout, one);
    ok = ok && one.status.ok();
    SourceFile second;
    if (request.src2[0] != '\0') {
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
    std::int32_t systemError = 0;
    DestProblem problem = DestProblem::kNone;
    if (one.status.ok() && !bmp32FitsHeader(one.width, one.height)) {
        problem = DestProblem::kResultTooLarge;
    } else {
        const std::uint64_t bytes = one.status.ok() ? bmp32FileBytes(one.width, one.height) : kBmp32HeaderBytes;
        problem = judgeDestination(request.dist, bytes, systemError);
    }
    printDestVerdict(stdout, request.dist, problem, systemError);
    ok = ok && problem == DestProblem::kNone;
    if (ok) {
        // The run's own count, asked as run_calc.cpp asks it: for its
        // result's pixels, and of the job its sources make.
        const std::uint64_t pixelBytes = std::uint64_t(4) * std::uint64_t(one.width) * std::uint64_t(one.height);
        const BandJob job = makeBandJob(*request.ope, first, request.src2[0] != '\0' ? &second : nullptr, request.number);
        printExplainedThreads(stdout, bandThreads(job, runThreads(pixelBytes)));
    }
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
