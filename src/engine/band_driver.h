// The band driver: a run's result made band by band, in bounded memory.
//
// The result picture is cut into bands in file order: whole rows when a row
// fits the band size, else pieces of one row. Each band is read from the
// sources (only the bytes its pixels occupy), decoded and combined by the
// operator's loop. It then goes one of two ways. Written: handed to the
// writer, band after band in file order; with one thread the calling
// thread does it all, with more, workers compute bands into a ring of
// slots and the calling thread writes them in order (computing one itself
// while the next is not ready). Filled (fillBands): every thread maps the
// next window of the result file, computes the bands with a byte in it and
// stores its part of each there, in any order across threads. Either way the bytes
// are the same for every thread count.
// Memory: the buffers of each thread and the slots, a few bands each, and
// one window of the file per thread while it fills it, whatever the size
// of the picture.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bitmap/bmp_source.h"
#include "core/block.h"
#include "core/pixel.h"
#include "core/status.h"
#include "engine/result_file.h"
#include "engine/thread_count.h"
#include "ops/ope.h"
#include "platform/file_io.h"
#include "platform/file_map.h"

// What a run computes: built by makeBandJob, so that the program, its
// tests and its fuzz target wire a run the same way.
struct BandJob {
    const OpeDef& ope;
    const SourceFile& first;
    const SourceFile* second;  // the image form, or none
    OpeLoops loops;            // the operator's loops in the form to run
    std::int32_t number;
    // The bands are read in file order on one thread: for a source that
    // can only be read from its start on (readsInFileOrder: an RLE stream).
    // Both ways then run alone.
    bool inFileOrder = false;
};

// The job of an operator on its sources: its loops in the best form this
// CPU has, in file order where a source that is read must be. second is
// given in the image form alone.
BandJob makeBandJob(const OpeDef& ope, const SourceFile& first, const SourceFile* second, std::int32_t number);

// How a picture of width x height is cut into bands.
struct BandPlan {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rowsPerBand = 1;   // whole rows per band (1 when rows are cut)
    std::int32_t piecesPerRow = 1;  // more than 1 when a row is wider than a band
    std::int32_t piecePixels = 0;   // pixels of every piece but a row's last
    std::uint64_t bandCount = 0;
    std::size_t bandPixels = 0;     // the most pixels one band holds
};

// One band: `rows` rows from image row y0, each `count` pixels from column x0.
using Band = PixelRect;

// The result's bytes per band that a run aims at.
constexpr std::size_t kBandBytes = std::size_t(256) << 10;

BandPlan planBands(std::int32_t width, std::int32_t height, std::size_t bandPixels);
Band bandAt(const BandPlan& plan, std::uint64_t k);

// The most threads one run uses, the calling thread included: the cap a
// run's thread count has (engine/thread_count.h). The driver's arrays are
// sized by it.
constexpr unsigned kMaxBandThreads = kThreadCap;

// The threads a written run of `threads` uses, the writer included: past
// kWriterThreadCap the one writer sets the pace, and more workers only
// take its memory bandwidth.
inline unsigned writtenThreads(unsigned threads) { return std::min(threads, kWriterThreadCap); }

// The threads a run of the job is made on when `wanted` are asked for:
// wanted within 1 to kMaxBandThreads, or 1 where a source that is read
// must be read in file order (an RLE stream).
unsigned bandThreads(const BandJob& job, unsigned wanted);

// The memory of a run, allocated before the destination is looked at: a
// plain structure that the driver fills and reads.
struct BandBuffers {
    // Gives false when memory is lacking. threads is bandThreads(job,
    // wanted); one thread needs one slot and one set of inputs.
    bool allocate(const BandJob& job, const BandPlan& plan, unsigned threads);

    struct Inputs {
        ByteBlock bytes[2];  // the file bytes of a band of each source
        ByteBlock scratch;   // the second source's band, decoded
    };
    unsigned threads = 0;
    unsigned workers = 0;  // threads - 1 workers, or the calling thread alone
    unsigned slots = 0;  // the written run's ring; a fill's threads have one slot each
    // The inputs of each worker, then of the calling thread (with one
    // thread, its only set).
    Inputs inputs[kMaxBandThreads];
    ByteBlock slotPixels[2 * kMaxBandThreads];
};

// Takes the pixels of one band, in file order; gives ok, or the status of
// the failed write.
using BandWriter = Status (*)(void* context, const void* bytes, std::size_t n);

// Computes every band and writes it, on at most kWriterThreadCap of the
// buffers' threads. Stops at the first fault in file order
// (within a band, the first source before the second: a source's
// kReadError, named by it, or the writer's status) and gives it; no band
// behind it is written. Every worker has stopped when it returns.
Status runBands(const BandJob& job, const BandPlan& plan, BandBuffers& buffers, BandWriter write, void* context);

// The result's bytes in one window of a fill: a huge page.
constexpr std::uint64_t kFillWindowBytes = kMapWindowAlign;

// Results smaller than this are written, not filled: a fill of a few
// windows gains nothing over the writer (on ext4 it lost at 16 MiB).
constexpr std::uint64_t kMinFilledResult = std::uint64_t(32) << 20;

// Runs on fewer threads than this are written, not filled: on tmpfs one
// thread's stores through a mapping cost about twice the writer's copies,
// and two threads filling lost to a writer with one worker (8192^2:
// 131-181 ms against 115-126); from four the fill wins everywhere.
constexpr unsigned kMinFillThreads = 4;

// Whether a run of the job on `threads` threads fills a regular result
// file of resultBytes (fillBands) rather than write it: where the system
// fills through mappings (platform/file_map.h), from kMinFilledResult and
// kMinFillThreads on. A job that reads its sources in file order runs
// alone, and is written.
// A replacement of a file on a file system that keeps its files on a disk
// (replacesOnDisk) is written too: its fill stalled for twice a writer's
// time over a file just made and synced (docs/benchmarks.md).
bool runFills(const BandJob& job, unsigned threads, std::uint64_t resultBytes, bool replacesOnDisk);

// How a run makes its result, and on how many threads.
struct RunWay {
    bool fills = false;    // through mappings of the result file (fillBands), else written (runBands)
    unsigned threads = 1;  // the calling thread included
};

// The way of a run of the job on `threads` threads (bandThreads) whose
// result of resultBytes goes to `result`, prepared: filled where runFills
// says so for a file that may be filled (a new file or a replacement's
// temporary file), else written on at most kWriterThreadCap threads. The
// run and --explain ask it alike.
RunWay runWayOf(const BandJob& job, unsigned threads, std::uint64_t resultBytes, const ResultFile& result);

// A result file to fill (platform/file_map.h): open for reading and
// writing and empty, with the result's first bytes, its header, to store
// before the bands.
struct FillTarget {
    NativeFile file = kNoFile;
    const std::uint8_t* header = nullptr;
    std::size_t headerBytes = 0;
    // A multiple of kMapWindowAlign in a run; any multiple of 64 KiB (the
    // largest page size of the systems built for) in the tests.
    std::uint64_t windowBytes = kFillWindowBytes;
};

// Fills the file with the header and every band through mappings of it:
// sizes it for the whole result (platform/file_map.h's sizeForFill), then
// every thread of `buffers` takes the next window, maps it, computes the
// bands with a byte in it into its own band buffer and stores each one's
// part there
// (a band's pixels lie 2 bytes off a pixel's alignment in the file, behind
// the 54-byte header, and so are made in the buffer, which stays in the
// core's cache), and unmaps it. When the first window cannot be mapped,
// nothing is done to the file and `filled` is false: the caller writes the
// result instead. Else `filled` is true, and the run stops at its first
// fault in file order, as runBands does (a source's kReadError, or
// kWriteError: no room for the result, a store the file could not take, a
// window that could not be mapped or unmapped, the file cut shorter by
// another program); the file then holds some of the result. Every worker
// has stopped when it returns. A job that reads its sources in file order
// fills the windows in order on the calling thread alone.
Status fillBands(const BandJob& job, const BandPlan& plan, BandBuffers& buffers, const FillTarget& target, bool& filled);

// The pixels a band buffer or a slot holds.
inline Pixel* pixelsOf(const ByteBlock& block) { return reinterpret_cast<Pixel*>(block.get()); }

// Band k of the job computed into `out` (the pixels of the band, in file
// order), with `in` for the sources' bytes: the step both ways share.
Status computeBand(const BandJob& job, const BandPlan& plan, std::uint64_t k, BandBuffers::Inputs& in, Pixel* out);
