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

namespace {

// A source as a run checks it, by the reader the run would use; its
// status holds the system's reason where the check failed on a call to the
// system.
SourceVerdict judgeSource(const char* name, SourceFile& source, BmpReader reader) {
    SourceVerdict v;
    v.name = name;
    v.status = openBmpSource(name, source, reader);
    if (v.status.ok()) {
        v.bitCount = source.layout.bitCount;
        v.width = source.layout.width;
        v.height = source.layout.height;
    }
    return v;
}

// Whether a run could make dist: the run's own first step, which makes
// the temporary file of a new file or a replacement (without a name on
// Linux, so that nothing is left to remove), and then drops it.
// systemError is the system's code of the refusal, if any.
// With a job, threads is the count its run would make the result on
// there (the run's own rule, runWayOf, asked before the trial goes).
DestProblem judgeDestination(const char* dist, std::uint64_t bytes, std::int32_t& systemError, const BandJob* job,
                             unsigned& threads) {
    ResultFile result;
    const Status prepared = result.prepare(dist, bytes);
    systemError = prepared.systemError;
    if (prepared.ok()) {
        if (job != nullptr) {
            const std::uint64_t pixelBytes = bytes - kBmp32HeaderBytes;
            threads = runWayOf(*job, bandThreads(*job, runThreads(pixelBytes)), bytes, result).threads;
        }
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
    const bool imageForm = request.src2[0] != '\0';
    bool sourcesOk = one.status.ok();
    if (imageForm) {
        SourceVerdict two = judgeSource(request.src2, second, request.reader);
        std::int32_t number = 0;
        two.looksLikeNumber = !two.status.ok() && parseNumber(request.src2, number) == 0;
        printSourceVerdict(stdout, two);
        ok = ok && two.status.ok();
        sourcesOk = sourcesOk && two.status.ok();
        if (one.status.ok() && two.status.ok() && (one.width != two.width || one.height != two.height)) {
            printSizeMismatch(stdout, one, two);
            ok = false;
        }
    }
    std::int32_t systemError = 0;
    DestProblem problem = DestProblem::kNone;
    // The job of the sources, once they are read: the run's thread count
    // is asked of it, as run_calc.cpp asks it.
    const BandJob job = makeBandJob(*request.ope, first, imageForm ? &second : nullptr, request.number);
    unsigned threads = 1;
    if (one.status.ok() && !bmp32FitsHeader(one.width, one.height)) {
        problem = DestProblem::kResultTooLarge;
    } else {
        const std::uint64_t bytes = one.status.ok() ? bmp32FileBytes(one.width, one.height) : kBmp32HeaderBytes;
        problem = judgeDestination(request.dist, bytes, systemError, sourcesOk ? &job : nullptr, threads);
    }
    printDestVerdict(stdout, request.dist, problem, systemError);
    ok = ok && problem == DestProblem::kNone;
    if (ok) printExplainedThreads(stdout, threads);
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
