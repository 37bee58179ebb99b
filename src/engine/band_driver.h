// The band driver: a run's result made band by band, in bounded memory.
//
// The result picture is cut into bands in file order: whole rows when a row
// fits the band size, else pieces of one row. Each band is read from the
// sources (only the bytes its pixels occupy), decoded, combined by the
// operator's loop and handed to the writer, band after band in file order.
// With one thread the calling thread does it all; with more, workers
// compute bands into a ring of slots and the calling thread writes them
// in order (computing one itself while the next is not ready), so the
// bytes written are the same for every thread count.
// Memory: the buffers of each worker and the slots, a few bands each,
// whatever the size of the picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/bmp_source.h"
#include "core/block.h"
#include "core/pixel.h"
#include "core/status.h"
#include "engine/thread_count.h"
#include "ops/ope.h"

// What a run computes: built by makeBandJob, so that the program, its
// tests and its fuzz target wire a run the same way.
struct BandJob {
    const OpeDef& ope;
    const SourceFile& first;
    const SourceFile* second;  // the image form, or none
    OpeLoops loops;            // the operator's loops in the form to run
    std::int32_t number;
};

// The job of an operator on its sources: its loops in the best form this
// CPU has. second is given in the image form alone.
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

// The threads a run of the job is made on when `wanted` are asked for:
// wanted within 1 to kMaxBandThreads, or 1 where a source that is read
// must be read in file order (an RLE stream).
unsigned bandThreads(const BandJob& job, unsigned wanted);

// The memory of a run, allocated before the destination is looked at: a
// plain structure that the driver fills and reads.
struct BandBuffers {
    // Gives false when memory is lacking. threads is clamped to 1 to
    // kMaxBandThreads, and is 1 where a source that is read must be read in
    // file order (readsInFileOrder: an RLE stream); one thread needs one
    // slot and one set of inputs.
    bool allocate(const BandJob& job, const BandPlan& plan, unsigned threads);

    struct Inputs {
        ByteBlock bytes[2];  // the file bytes of a band of each source
        ByteBlock scratch;   // the second source's band, decoded
    };
    unsigned threads = 0;
    unsigned workers = 0;  // threads - 1 workers, or the calling thread alone
    unsigned slots = 0;
    // The inputs of each worker, then of the calling thread (with one
    // thread, its only set).
    Inputs inputs[kMaxBandThreads];
    ByteBlock slotPixels[2 * kMaxBandThreads];
};

// Takes the pixels of one band, in file order; gives ok, or the status of
// the failed write.
using BandWriter = Status (*)(void* context, const void* bytes, std::size_t n);

// Computes every band and writes it. Stops at the first fault in file order
// (within a band, the first source before the second: a source's
// kReadError, named by it, or the writer's status) and gives it; no band
// behind it is written. Every worker has stopped when it returns.
Status runBands(const BandJob& job, const BandPlan& plan, BandBuffers& buffers, BandWriter write, void* context);
