#include "cli/run_calc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "bitmap/bmp_file.h"
#include "bitmap/bmp_format.h"
#include "bitmap/bmp_source.h"
#include "engine/band_driver.h"
#include "engine/result_file.h"
#include "engine/thread_count.h"
#include "ops/ope.h"

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where the echo goes: standard output, unless the destination is the very
// file that standard output is (/dev/stdout, /dev/fd/1, or a path to that
// file or pipe), whose bytes must then be the picture alone; the echo goes
// to the error stream instead. /dev/null takes either. stdoutStatus is of
// descriptor 1 as it was when the run began, none when it was closed.
std::FILE* echoStream(const char* dist, const struct stat* stdoutStatus) {
    struct stat dest {};
    if (stdoutStatus == nullptr || stat(dist, &dest) != 0 || !sameFile(dest, *stdoutStatus)) return stdout;
    struct stat null {};
    if (stat("/dev/null", &null) == 0 && sameFile(dest, null)) return stdout;
    return stderr;
}

void printEcho(const CalcRequest& r, std::FILE* out) {
    if (r.src2[0] != '\0') {
        std::fprintf(out, "\n'%s' = '%s' %c '%s'\n\n", r.dist, r.src1, char(r.opeCode), r.src2);
    } else if (r.opeCode == kOpeNot) {
        std::fprintf(out, "\n'%s' = %c '%s'\n\n", r.dist, '~', r.src1);
    } else {
        std::fprintf(out, "\n'%s' = '%s' %c %d (0x%X)\n\n", r.dist, r.src1, char(r.opeCode), r.number,
                     unsigned(r.number));
    }
    // The echo must reach the user before any message that follows it on
    // the error stream, also when both go to one file or pipe.
    std::fflush(out);
}

bool writeBand(void* context, const void* bytes, std::size_t n) {
    return writeResult(*static_cast<ResultFile*>(context), bytes, n);
}

}  // namespace

int runCalc(const CalcRequest& request) {
    // Taken before any source is opened: with descriptor 1 closed, a source
    // would get its number and pass for standard output.
    struct stat stdoutStatus {};
    const bool haveStdout = fstat(STDOUT_FILENO, &stdoutStatus) == 0;
    // Every source is checked before the destination is opened or made;
    // only the echo looks (by stat) at what it names.
    SourceFile first;
    if (openBmpSource(request.src1, first) != 0) return 1;
    const std::int32_t width = first.layout.width;
    const std::int32_t height = first.layout.height;
    printEcho(request, echoStream(request.dist, haveStdout ? &stdoutStatus : nullptr));
    SourceFile second;
    const bool imageForm = request.src2[0] != '\0';
    if (imageForm) {
        if (openBmpSource(request.src2, second) != 0) return 1;
        if (second.layout.width != width || second.layout.height != height) return 1;
    }
    if (!bmp32FitsHeader(width, height)) {
        std::fprintf(stderr, "File '%s' cannot create.\n", request.dist);
        return 1;
    }

    const OpeDef* ope = findOpe(request.opeCode);
    BandJob job;
    job.first = &first;
    job.second = imageForm ? &second : nullptr;
    job.runs = chosenRuns(request.opeCode);
    job.readsFirst = ope != nullptr && ope->readsSource;
    job.number = request.number;
    const BandPlan plan = planBands(width, height, kBandBytes / sizeof(Pixel));
    const std::uint64_t pixelBytes = std::uint64_t(4) * std::uint64_t(width) * std::uint64_t(height);
    BandBuffers buffers;
    if (!buffers.allocate(job, plan, runThreads(pixelBytes))) {
        std::fputs("Couldn't allocate memory.\n", stderr);
        return 1;
    }
    if (ope == nullptr) std::fwrite("Unknown operation.\n", 1, 19, stderr);

    ResultFile result;
    if (prepareResult(request.dist, bmp::kHeaderSize + pixelBytes, result) != 0) return 1;
    if (result.inPlace()) {
        // Written in place, the destination loses its old bytes as the
        // result comes: a source that is the same file is read whole first.
        for (SourceFile* s : {job.readsFirst ? &first : nullptr, job.second != nullptr ? &second : nullptr}) {
            if (s != nullptr && sameFile(s->st, result.status()) && holdSourceWhole(*s) != 0) return 1;
        }
        if (openResultInPlace(result) != 0) return 1;
    }

    std::uint8_t header[bmp::kHeaderSize];
    fillBmp32Header(header, width, height);
    BandFault fault;
    if (!writeResult(result, header, sizeof header)) {
        fault.kind = kWriteFault;
    } else {
        fault = runBands(job, plan, buffers, writeBand, &result);
    }
    // Printed once every worker has stopped, so that the error stream is the
    // same whatever the number of threads. A temporary file goes with
    // `result`; a destination written in place keeps what was written.
    if (fault.kind == kReadFault) {
        std::fprintf(stderr, "'%s' read error.\n", fault.source == 0 ? request.src1 : request.src2);
        return 1;
    }
    if (fault.kind == kWriteFault) {
        std::fprintf(stderr, "'%s' write error.\n", request.dist);
        return 1;
    }
    return finishResult(result) == 0 ? 0 : 1;
}
