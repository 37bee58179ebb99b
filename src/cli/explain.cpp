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

// mistaken: the calculation is read past mistakes of spacing or order,
// so that it fails as written whatever its files.
int explainCalculation(const CalcRequest& request, bool mistaken) {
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
    if (mistaken) {
        printMistakenSummary(stdout, ok);
        return 1;
    }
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

// A calculation after --explain as it is read, past mistakes of spacing
// and order: its words (word[0] stands for the program's name, as
// parseCommandLine counts it), each the command line's own or a piece a
// repair made in `pieces`, and the mistakes found on the way.
struct ReadLine {
    static constexpr int kMaxWords = 6;  // "=" cut out of two words makes at most six
    const char* word[kMaxWords + 1] = {"rastrel"};
    int count = 0;  // the words after word[0]
    char pieces[4][kNameBuffer + 2] = {};
    int piecesUsed = 0;
    struct Found {
        LineMistake mistake;
        const char* word;
        const char* fixed;
    };
    Found found[4] = {};
    int mistakes = 0;
};

// A new word of n bytes from text, with a colon before it when colon is
// set; null when it would not fit (a name that long is refused anyway).
const char* piece(ReadLine& line, const char* text, std::size_t n, bool colon) {
    if (line.piecesUsed == 4 || n + 2 > sizeof line.pieces[0]) return nullptr;
    char* p = line.pieces[line.piecesUsed++];
    const std::size_t at = colon ? 1 : 0;
    p[0] = ':';
    std::memcpy(p + at, text, n);
    p[at + n] = '\0';
    return p;
}

void addWord(ReadLine& line, const char* w) {
    if (line.count < ReadLine::kMaxWords) line.word[1 + line.count] = w;
    ++line.count;
}

void addMistake(ReadLine& line, LineMistake mistake, const char* word, const char* fixed = nullptr) {
    if (line.mistakes < 4) line.found[line.mistakes++] = {mistake, word, fixed};
}

// The operator a keyword written before a colon is ("add" of "add:16"),
// where it takes a NUMBER: the place of its colon, or null.
const char* colonAfterOperator(const char* w) {
    const char* colon = std::strchr(w, ':');
    if (colon == nullptr || colon == w || colon - w > 4) return nullptr;
    char keyword[5] = {};
    std::memcpy(keyword, w, std::size_t(colon - w));
    return opeInForm(keyword, kFormNumber) != nullptr ? colon : nullptr;
}

// Words that have an '=' glued to them ("out.bmp=", "=a.bmp",
// "out.bmp=a.bmp") among the first two, cut apart. Gives true when that
// makes a calculation's four or five words, with "=" the second, and the
// '=' was at a word's end or start, or an operator is among the words (an
// '=' inside a word may be a name's own); false leaves the line a list of
// files.
bool readGluedEquals(int words, const char* const* word, ReadLine& line) {
    bool atAnEnd = false;
    for (int i = 0; i < words; ++i) {
        const char* equals = i < 2 && std::strcmp(word[i], "=") != 0 ? std::strchr(word[i], '=') : nullptr;
        if (equals == nullptr) {
            addWord(line, word[i]);
            continue;
        }
        if (equals != word[i]) {
            const char* before = piece(line, word[i], std::size_t(equals - word[i]), false);
            if (before == nullptr) return false;
            addWord(line, before);
        }
        addWord(line, "=");
        if (equals[1] != '\0') addWord(line, equals + 1);
        addMistake(line, LineMistake::kGluedEquals, word[i]);
        atAnEnd = atAnEnd || equals == word[i] || equals[1] == '\0';
    }
    if (line.mistakes == 0 || line.count < 4 || line.count > 5 || std::strcmp(line.word[2], "=") != 0) return false;
    if (atAnEnd) return true;
    for (int i = 3; i <= line.count; ++i) {
        if (parseOpe(line.word[i]) != 0 || colonAfterOperator(line.word[i]) != nullptr) return true;
    }
    return false;
}

// The mistakes of a calculation's words past the "=": an operator glued
// to its NUMBER ("add:16", "add: 16"), "not" after its source, and the
// NUMBER of an operator that takes nothing else written without its colon
// ("set 16"). Each is set right in the line.
void readOperatorMistakes(ReadLine& line) {
    const char** w = line.word + 1;  // w[0] is the destination, w[1] "="
    if (line.count == 4) {
        if (const char* colon = colonAfterOperator(w[3])) {
            const char* keyword = piece(line, w[3], std::size_t(colon - w[3]), false);
            if (keyword != nullptr) {
                addMistake(line, LineMistake::kGluedNumber, w[3], colon);
                w[3] = keyword;
                addWord(line, colon);
            }
        } else if (parseOpe(w[3]) == int(kOpeNot) && parseOpe(w[2]) != int(kOpeNot)) {
            addMistake(line, LineMistake::kNotAfterSource, w[2]);
            const char* source = w[2];
            w[2] = w[3];
            w[3] = source;
        }
        return;
    }
    if (line.count != 5 || w[4][0] == ':' || w[4][0] == '\0') return;
    const char* colon = colonAfterOperator(w[3]);
    if (colon != nullptr && colon[1] == '\0') {
        const char* keyword = piece(line, w[3], std::size_t(colon - w[3]), false);
        const char* number = piece(line, w[4], std::strlen(w[4]), true);
        if (keyword != nullptr && number != nullptr) {
            addMistake(line, LineMistake::kGluedNumber, w[3], number);
            w[3] = keyword;
            w[4] = number;
        }
        return;
    }
    std::int32_t number = 0;
    if (opeInForm(w[3], kFormNumber) != nullptr && opeInForm(w[3], kFormImage) == nullptr &&
        parseNumber(w[4], number) == 0) {
        if (const char* withColon = piece(line, w[4], std::strlen(w[4]), true)) {
            addMistake(line, LineMistake::kNumberWithoutColon, w[3], withColon);
            w[4] = withColon;
        }
    }
}

}  // namespace

int runExplain(int words, const char* const* word, BmpReader reader) {
    ReadLine line;
    const bool calculation = (words >= 2 && std::strcmp(word[1], "=") == 0) || readGluedEquals(words, word, line);
    if (!calculation) {
        const int status = explainFiles(words, word, reader);
        return std::fflush(stdout) == 0 ? status : 1;
    }
    // The words judged: the line as read, or, when it has more words than
    // any calculation, as given (parseCommandLine counts the program's
    // name as a word: the one before word[0] is "--explain").
    const char* const* judged = word - 1;
    int count = words;
    if (line.count == 0 && words <= ReadLine::kMaxWords) {
        for (int i = 0; i < words; ++i) addWord(line, word[i]);
    }
    if (line.count != 0) {
        readOperatorMistakes(line);
        judged = line.word;
        count = line.count;
    }
    for (int i = 0; i < line.mistakes; ++i) {
        printLineMistake(stdout, line.found[i].mistake, line.found[i].word, line.found[i].fixed);
    }
    int status = 1;
    CalcRequest request;
    const ParsedLine parsed = parseCommandLine(count + 1, judged, request);
    if (parsed.verdict == LineVerdict::kOk) {
        request.reader = reader;
        if (line.mistakes != 0) printReadLine(stdout, count, judged + 1, reader == BmpReader::kAny);
        status = explainCalculation(request, line.mistakes != 0);
    } else {
        if (parsed.verdict == LineVerdict::kNameTooLong) {
            printExplainedNameTooLong(stdout, parsed.longName);
        } else {
            printShapeProblem(stdout, count, judged + 1);
        }
        printExplainSummary(stdout, true, false);
    }
    return std::fflush(stdout) == 0 ? status : 1;
}
