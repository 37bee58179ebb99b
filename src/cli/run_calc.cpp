#include "cli/run_calc.h"

#include <cstdio>
#include <initializer_list>

#include "bitmap/bmp_source.h"
#include "bitmap/bmp_write.h"
#include "cli/messages.h"
#include "cli/refusal_note.h"
#include "engine/band_driver.h"
#include "engine/result_file.h"
#include "engine/thread_count.h"
#include "ops/ope.h"
#include "platform/broken_pipe.h"
#include "platform/file_io.h"
#include "platform/system_error.h"

namespace {

// Where the echo goes: standard output, unless the destination is the very
// file that standard output is (/dev/stdout, /dev/fd/1, or a path to that
// file or pipe), whose bytes must then be the picture alone; the echo goes
// to the error stream instead. The null device takes either. stdoutId is
// of descriptor 1 as it was when the run began, none when it was closed.
// Gives nullptr when it cannot be told (the destination's name could not
// be looked at, for another reason than that nothing is there), and the
// look's status in `looked`: nothing is written then.
std::FILE* echoStream(const char* dist, const FileId* stdoutId, Status& looked) {
    if (stdoutId == nullptr) return stdout;
    FileId dest;
    looked = fileIdOfPath(dist, dest);
    if (!looked.ok()) {
        // A name that no file can have (an empty one) names nothing either.
        return looked.systemError == 0 || systemErrorIsNoSuchFile(looked.systemError) ? stdout : nullptr;
    }
    if (!(dest == *stdoutId)) return stdout;
    return isNullDevice(dest) ? stdout : stderr;
}

void echo(const CalcRequest& r, std::FILE* out) {
    // The echo is a report, not the job: a reader that has gone (| true,
    // | head) or a closed stream costs it alone, and the run goes on. The
    // C library drops what it could not write, so the exit has nothing
    // left to write either.
    const BrokenPipeIgnored quiet;
    printEcho(out, r.dist, char(r.ope->code), r.src1, r.src2, r.number);
    // The echo must reach the user before any message that follows it on
    // the error stream, also when both go to one file or pipe.
    std::fflush(out);
}

Status writeBand(void* context, const void* bytes, std::size_t n) {
    return static_cast<ResultFile*>(context)->write(bytes, n);
}

}  // namespace

Status calculate(const CalcRequest& request) {
    // Taken before any source is opened: with descriptor 1 closed, a source
    // would get its number and pass for standard output. Any other failure
    // to look leaves no way to tell where the echo may go.
    FileId stdoutId;
    const Status stdoutLooked = standardOutputId(stdoutId);
    const bool haveStdout = stdoutLooked.ok();
    if (!haveStdout && !systemErrorIsClosedFile(stdoutLooked.systemError)) {
        return rewordAs(StatusKind::kCannotCreate, request.dist, stdoutLooked);
    }
    // Every source is checked before the destination is opened or made;
    // only the echo looks at what it names.
    SourceFile first;
    if (const Status opened = openBmpSource(request.src1, first, request.reader); !opened.ok()) return opened;
    const std::int32_t width = first.layout.width;
    const std::int32_t height = first.layout.height;
    Status destLooked;
    std::FILE* const echoTo = echoStream(request.dist, haveStdout ? &stdoutId : nullptr, destLooked);
    if (echoTo == nullptr) return rewordAs(StatusKind::kCannotCreate, request.dist, destLooked);
    echo(request, echoTo);
    SourceFile second;
    const bool imageForm = request.src2[0] != '\0';
    if (imageForm) {
        if (const Status opened = openBmpSource(request.src2, second, request.reader); !opened.ok()) return opened;
        if (second.layout.width != width || second.layout.height != height) {
            return fail(StatusKind::kSizeMismatch, nullptr, width, height, second.layout.width, second.layout.height);
        }
    }
    if (!bmp32FitsHeader(width, height)) return fail(StatusKind::kCannotCreate, request.dist);

    const BandJob job = makeBandJob(*request.ope, first, imageForm ? &second : nullptr, request.number);
    const BandPlan plan = planBands(width, height, kBandBytes / sizeof(Pixel));
    const std::uint64_t pixelBytes = std::uint64_t(4) * std::uint64_t(width) * std::uint64_t(height);
    BandBuffers buffers;
    if (!buffers.allocate(job, plan, runThreads(pixelBytes))) return fail(StatusKind::kNoMemory);

    ResultFile result;
    if (const Status prepared = result.prepare(request.dist, bmp32FileBytes(width, height)); !prepared.ok()) {
        return prepared;
    }
    // The echo's stream was chosen by the name; the destination as it is
    // now found must agree, or the echo would lie in front of the picture.
    if (echoTo == stdout && haveStdout && result.exists() && result.id() == stdoutId && !isNullDevice(stdoutId)) {
        return fail(StatusKind::kCannotCreate, request.dist);
    }
    if (const Status opened = result.open(); !opened.ok()) return opened;
    if (result.inPlace()) {
        // Written in place, the destination loses its old bytes as the
        // result comes: a source that is the same file is read whole first,
        // now that no other run writes it.
        for (SourceFile* s : {job.ope.readsSource ? &first : nullptr, job.second != nullptr ? &second : nullptr}) {
            if (s == nullptr || !result.exists() || !(s->id == result.id())) continue;
            if (const Status held = holdSourceWhole(*s); !held.ok()) return result.abandon(held);
        }
    }

    std::uint8_t header[kBmp32HeaderBytes];
    fillBmp32Header(header, width, height);
    // A fault is printed by the caller once every worker has stopped, so
    // that the error stream is the same whatever the number of threads.
    // Either way the destination is left as it was.
    // A new file or a replacement is filled by every thread through
    // mappings of it, where the system and the thread count allow;
    // anything else, and a file that cannot be mapped, is written.
    bool filled = false;
    const std::uint64_t resultBytes = bmp32FileBytes(width, height);
    const NativeFile file = result.fillableFile();
    if (file != kNoFile && runWayOf(job, buffers.threads, resultBytes, result).fills) {
        const FillTarget target{file, header, sizeof header};
        if (const Status bands = fillBands(job, plan, buffers, target, filled); !bands.ok()) {
            return result.abandon(bands.kind == StatusKind::kWriteError ? about(bands, request.dist) : bands);
        }
    }
    if (!filled) {
        if (const Status written = result.write(header, sizeof header); !written.ok()) return written;
        if (const Status bands = runBands(job, plan, buffers, writeBand, &result); !bands.ok()) {
            return result.abandon(bands);
        }
    }
    return result.finish();
}

int runCalc(const CalcRequest& request) {
    Status status = calculate(request);
    // Memory that ran out is said so, whichever of the destination's calls
    // found it; a failure that says more (the new picture in place, a copy
    // or a temporary file left) keeps its own message.
    const bool plainFailure = status.kind == StatusKind::kCannotCreate || status.kind == StatusKind::kWriteError;
    if (plainFailure && systemErrorIsNoMemory(status.systemError)) {
        status = fail(StatusKind::kNoMemory);
    }
    printStatus(status, stderr);
    noteSilentRefusal(request, status);
    // The new picture is in place, but not known to be on the disk.
    if (status.kind == StatusKind::kNotConfirmed) return 2;
    return status.ok() ? 0 : 1;
}
