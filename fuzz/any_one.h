// One input of the --any-bmp fuzzer: a file through --any-bmp's reader, as
// a run holds it in memory and, for a share of the inputs, as a run opens
// a regular file. Shared by the fuzz target and the replay test.
//
// What every caller relies on, checked here (a breach aborts):
//   - a refusal has a status with one line of message;
//   - an accepted file has a layout the decoders can take, a file the
//     plain reader reads is read by it, with the same pixels;
//   - every pixel read as one rectangle equals the pixels read band by
//     band in the driver's order and, for RLE, backwards (its scan's places),
//     and read from the file as from memory;
//   - the band driver with these pixels (`not`, on the threads the input's
//     hash names) writes their complement, the same bytes on every thread
//     count.
// The sanitizers catch a read outside the file's exact-size block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_source.h"
#include "cli/messages.h"
#include "core/block.h"
#include "engine/band_driver.h"
#include "ops/ope.h"
#include "scratch_file.h"
#include "support/read_picture.h"

namespace fuzz {
namespace any {

// The most pixels decoded of one input, and the most bands it is cut into,
// so that the fuzzer's time goes to new headers and codes.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 20;
inline constexpr std::uint64_t kMaxBands = 96;

// The share of inputs run through the band driver on threads, and read
// again from a file.
inline constexpr std::uint32_t kDriverOneIn = 8;
inline constexpr std::uint32_t kFileOneIn = 8;

enum class Paths { kSampled, kEvery };


// The pixels of a source read as one rectangle, bottom row first.
inline std::vector<Pixel> readAll(const SourceFile& source) {
    ReadPicture read = readWholeSource(source);
    if (!read.status.ok()) std::abort();
    return std::move(read.pixels);
}

// The pixels read band by band, in the given order of bands.
inline std::vector<Pixel> readInBands(const SourceFile& source, const BandPlan& plan, bool backwards) {
    std::vector<Pixel> picture(std::size_t(plan.width) * std::size_t(plan.height));
    std::vector<Pixel> band(plan.bandPixels);
    ByteBlock room = allocBytes(readRoom(source, plan.rowsPerBand, plan.piecePixels));
    if (!room) std::abort();
    for (std::uint64_t i = 0; i < plan.bandCount; ++i) {
        const std::uint64_t k = backwards ? plan.bandCount - 1 - i : i;
        const Band b = bandAt(plan, k);
        if (!readRect(source, b, room.get(), band.data()).ok()) std::abort();
        for (std::int32_t r = 0; r < b.rows; ++r) {
            std::memcpy(picture.data() + std::size_t(b.y0 + r) * std::size_t(plan.width) + std::size_t(b.x0),
                        band.data() + std::size_t(r) * std::size_t(b.count), std::size_t(b.count) * sizeof(Pixel));
        }
    }
    return picture;
}

inline Status appendBytes(void* context, const void* bytes, std::size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out->insert(out->end(), p, p + n);
    return okStatus();
}

// `not` of the source through the band driver: the complement of every
// pixel's colour, its fourth byte 0, as file bytes.
inline void checkDriver(const SourceFile& source, const std::vector<Pixel>& pixels, const BandPlan& plan,
                        unsigned threads) {
    const OpeDef* notOpe = findOpe(kOpeNot);
    if (notOpe == nullptr) std::abort();
    const BandJob job = makeBandJob(*notOpe, source, nullptr, -1);
    BandBuffers buffers;
    if (!buffers.allocate(job, plan, threads)) std::abort();
    if (readsInFileOrder(source) && buffers.threads != 1) std::abort();
    std::vector<std::uint8_t> written;
    if (!runBands(job, plan, buffers, appendBytes, &written).ok()) std::abort();
    if (written.size() != pixels.size() * 4) std::abort();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (bmp::readU32(written.data(), 4 * i) != (~pixels[i] & 0x00FFFFFFu)) std::abort();
    }
}

// What an input came to, for the replay test.
struct AnyOutcome {
    bool read = false;       // accepted by --any-bmp's reader
    bool decoded = false;    // and within the pixel cap, so decoded
    StatusKind kind = StatusKind::kOk;  // the reader's verdict
    std::string message;     // of a refusal
    BmpReader readBy = BmpReader::kPlain;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Pixel> pixels;  // bottom row first
};

}  // namespace any

inline any::AnyOutcome anyOne(const std::uint8_t* data, std::size_t size, any::Paths paths = any::Paths::kSampled) {
    using namespace any;
    AnyOutcome outcome;
    if (size > 0x7FFFFFFF) return outcome;
    // A block of exactly the input's size.
    ByteBlock copy = allocBytes(size);
    if (!copy) return outcome;
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::uint8_t* bytes = size != 0 ? copy.get() : nullptr;

    SourceFile source;
    const Status status = sourceFromMemory(bytes, std::uint32_t(size), "fuzz.bmp", source, BmpReader::kAny);
    outcome.kind = status.kind;
    if (!status.ok()) {
        // Every refusal of the option is one line on the error stream.
        char text[1024];
        const std::size_t n = formatStatus(status, text, sizeof text);
        if (n == 0 || text[n - 1] != '\n' || std::strchr(text, '\n') != text + n - 1) std::abort();
        outcome.message = text;
        return outcome;
    }
    const BmpLayout& layout = source.layout;
    const std::int32_t width = layout.width;
    const std::int32_t height = layout.height;
    if (width < 1 || height < 1 || layout.offBits > size) std::abort();
    if (layout.rleBits != 0 ? layout.bitCount != layout.rleBits : layout.decode == nullptr) std::abort();
    outcome.read = true;
    outcome.readBy = source.readBy;
    outcome.width = width;
    outcome.height = height;

    // A file the plain reader reads is read by it.
    SourceFile plain;
    const bool plainReads = sourceFromMemory(bytes, std::uint32_t(size), "fuzz.bmp", plain).ok();
    if (plainReads != (source.readBy == BmpReader::kPlain)) std::abort();

    const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height);
    if (count > kMaxPixels) return outcome;
    const std::vector<Pixel> pixels = readAll(source);
    if (plainReads && readAll(plain) != pixels) std::abort();

    const std::uint32_t hash = paths == Paths::kEvery ? 0 : inputHash(data, size);
    const std::size_t bandPixels =
        std::max<std::size_t>(1 + (hash >> 8) % 64u, std::size_t((count + kMaxBands - 1) / kMaxBands));
    const BandPlan plan = planBands(width, height, bandPixels);
    if (readInBands(source, plan, false) != pixels) std::abort();
    if (readsInFileOrder(source) && readInBands(source, plan, true) != pixels) std::abort();

    if (paths == Paths::kEvery) {
        for (unsigned threads = 1; threads <= 4; ++threads) checkDriver(source, pixels, plan, threads);
    } else if (hash % kDriverOneIn == 0) {
        checkDriver(source, pixels, plan, 1 + (hash >> 4) % 4u);
    }
    if ((hash >> 16) % kFileOneIn == 0) {
        SourceFile fromFile;
        if (!openBmpSource(writeScratch(2, bytes, size), fromFile, BmpReader::kAny).ok() || !fromFile.fd) std::abort();
        if (readAll(fromFile) != pixels || readInBands(fromFile, plan, false) != pixels) std::abort();
        if (readsInFileOrder(fromFile) && readInBands(fromFile, plan, true) != pixels) std::abort();
    }
    outcome.decoded = true;
    outcome.pixels = pixels;
    return outcome;
}

}  // namespace fuzz
