// The band driver: a run's result made band by band, in bounded memory.
//
// The result picture is cut into bands in file order: whole rows when a row
// fits the band size, else pieces of one row. Each band is read from the
// sources (only the bytes its pixels occupy), decoded, combined by the
// operator's loop and handed to the writer, band after band in file order.
// With one thread the calling thread does it all; with more, workers
// compute bands into a ring of slots and the calling thread writes them
// in order, so the bytes written are the same for every thread count.
// Memory: the buffers of each worker and the slots, a few bands each,
// whatever the size of the picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/bmp_file.h"
#include "bitmap/bmp_source.h"
#include "ops/ope.h"

// What a run computes.
struct BandJob {
    const SourceFile* first = nullptr;   // always given
    const SourceFile* second = nullptr;  // the image form, or none
    const OpeRuns* runs = nullptr;       // none: a code without an operator; the result stays 0
    bool readsFirst = true;              // false where no source pixel decides the result (set)
    std::int32_t number = -1;
};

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
struct Band {
    std::int32_t y0 = 0;
    std::int32_t rows = 0;
    std::int32_t x0 = 0;
    std::int32_t count = 0;
};

// The result's bytes per band that a run aims at.
constexpr std::size_t kBandBytes = std::size_t(256) << 10;

BandPlan planBands(std::int32_t width, std::int32_t height, std::size_t bandPixels);
Band bandAt(const BandPlan& plan, std::uint64_t k);

// The most threads one run uses, the calling thread included.
constexpr unsigned kMaxBandThreads = 32;

// The memory of a run, allocated before the destination is looked at.
class BandBuffers {
public:
    // Gives false when memory is lacking. threads is clamped to 1 to
    // kMaxBandThreads; one thread needs one slot and one set of inputs.
    bool allocate(const BandJob& job, const BandPlan& plan, unsigned threads);
    unsigned threads() const { return threads_; }

private:
    friend class BandRun;
    struct Inputs {
        FileBuffer bytes[2];  // the file bytes of a band of each source
        FileBuffer scratch;   // the second source's band, decoded
    };
    unsigned threads_ = 0;
    unsigned workers_ = 0;  // inputs: threads - 1 workers, or the calling thread alone
    unsigned slots_ = 0;
    Inputs inputs_[kMaxBandThreads];
    FileBuffer slots_out_[2 * kMaxBandThreads];
};

enum BandFaultKind { kNoFault, kReadFault, kWriteFault };

struct BandFault {
    BandFaultKind kind = kNoFault;
    int source = 0;  // a read fault: 0 the first source, 1 the second
};

// Takes the pixels of one band, in file order; gives false when they could
// not be written.
using BandWriter = bool (*)(void* context, const void* bytes, std::size_t n);

// Computes every band and writes it. Stops at the first fault in file order
// (within a band, the first source before the second) and gives it; no
// band behind it is written. Every worker has stopped when it returns.
BandFault runBands(const BandJob& job, const BandPlan& plan, BandBuffers& buffers, BandWriter write,
                   void* context);
