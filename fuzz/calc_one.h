// One input of the calculation fuzzer: a whole calculation in memory. It
// reads the sources as a run reads a source in memory (sourceFromMemory,
// then readRect over the whole picture), runs the operator's loops once
// over all the pixels (bestLoops, applyLoops), checks every result pixel
// against the operators' reference model, runs the same calculation again
// through the band driver in tiny bands and checks that it writes the same
// bytes, and reads the encoded result again. Shared by the fuzz target and
// the replay test.
//
// Two of the band driver's paths cost more than the rest of an input:
// threads, started and joined for each run, and sources read from a file
// band by band. The fuzzer takes them for a share of its inputs, chosen by
// a hash of the input's bytes (so a replayed input takes the same paths):
// one in kThreadedOneIn runs on the thread count of byte 11, the others on
// the calling thread alone; one in kFileOneIn is run once more from its
// sources written to files (memory files) and opened as a run opens them.
// The replay test takes both paths for every input.
//
// Input layout:
//   byte 0      the operator: n = opeTable().size(); mod n + 1, 0 to n - 1
//               pick that row of the table, n a code without an operator
//               (which one is taken from the byte's high part)
//   byte 1      the form, mod 3: not form, image form, NUMBER form
//   bytes 2-5   the NUMBER, little-endian
//   bytes 6-9   image form: the length of the first source, little-endian;
//               0 or too long means both sources are the same bytes
//   byte 10     the band driver's band size: 1 + the byte mod 64 pixels, so
//               rows are cut into pieces or bands hold a few short rows
//               (raised so that a picture makes at most kMaxBands bands on
//               one thread, kMaxThreadedBands on several)
//   byte 11     the band driver's thread count, where the input runs on
//               threads: 1 + the byte mod 4
//   bytes 12-   the source file(s)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_source.h"
#include "bitmap/bmp_write.h"
#include "core/block.h"
#include "engine/band_driver.h"
#include "fuzz_input.h"
#include "scratch_file.h"
#include "ops/ope.h"
#include "support/ope_model.h"

namespace fuzz {
namespace calc {

// Codes that no row of the operator table has.
inline constexpr OpeCode kUnknownCodes[] = {0, '%', 'a', 0xFF};
inline constexpr std::size_t kPrefix = 12;

// The most bands one input is cut into, so that the fuzzer's time goes to
// new inputs rather than to many bands of one: on several threads each
// band also passes from a worker to the writer, and a few dozen bands
// already go round the ring of slots many times.
inline constexpr std::size_t kMaxBands = 128;
inline constexpr std::size_t kMaxThreadedBands = 32;

// The share of inputs that run on threads, and of those run again from files.
inline constexpr std::uint32_t kThreadedOneIn = 16;
inline constexpr std::uint32_t kFileOneIn = 8;

enum Form { kNotForm, kImageForm, kNumberForm };

inline OpeCode pickCode(std::uint8_t b) {
    const std::span<const OpeDef> table = opeTable();
    const std::size_t choices = table.size() + 1;
    const std::size_t i = b % choices;
    return i < table.size() ? table[i].code : kUnknownCodes[(b / choices) % 4u];
}


// One source as both paths read it: its bytes in a block of exactly their
// size, the source sourceFromMemory made of them (which the band driver
// reads too, so a read past a band's bytes is caught) and its pixels read
// whole, bottom row first.
struct Loaded {
    ByteBlock bytes;
    std::size_t size = 0;
    SourceFile source;
    std::vector<Pixel> pixels;
    std::int32_t width() const { return source.layout.width; }
    std::int32_t height() const { return source.layout.height; }
};

// Reads one source from its own exact-size block; false when it is refused
// or over the pixel cap.
inline bool loadSource(const std::uint8_t* data, std::size_t size, const char* name, Loaded& out) {
    out.bytes = exactCopy(data, size);
    if (!out.bytes) return false;
    out.size = size;
    if (!sourceFromMemory(out.bytes.get(), std::uint32_t(size), name, out.source).ok()) return false;
    checkLayout(out.bytes.get(), size, out.source.layout);
    if (!withinPixelCap(out.source.layout)) return false;
    out.pixels.assign(std::size_t(out.width()) * std::size_t(out.height()), 0);
    // A source in memory is read from there: the read cannot fail.
    if (!readRect(out.source, PixelRect{0, out.height(), 0, out.width()}, nullptr, out.pixels.data()).ok()) {
        std::abort();
    }
    return true;
}

// Every result pixel against the reference model: the whole-pixel
// operators, every channel of the per-channel ones (a zero divisor and the
// NUMBERs from 0x80000000 up included) and the zero a code without a
// kernel leaves.
inline void checkResult(OpeCode code, const Pixel* result, const Pixel* first, const Pixel* second,
                        std::int32_t number, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (result[i] != model::opePixel(code, first[i], second != nullptr ? &second[i] : nullptr, number)) {
            std::abort();
        }
    }
}

inline Status appendBytes(void* context, const void* bytes, std::size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out->insert(out->end(), p, p + n);
    return okStatus();
}

// The calculation again as a run makes it, from sources the caller has
// opened: the job built as runCalc builds it, the 54-byte header and then
// the bands the driver hands its writer, into one vector. The bytes must be
// `encoded`: the header and the result made whole.
inline void checkBands(OpeCode code, const SourceFile& first, const SourceFile* second, std::int32_t number,
                       std::int32_t width, std::int32_t height, std::size_t bandPixels, unsigned threads,
                       const std::vector<std::uint8_t>& encoded) {
    const OpeDef* ope = findOpe(code);
    if (ope == nullptr) std::abort();
    const BandJob job = makeBandJob(*ope, first, second, number);

    const std::size_t count = std::size_t(width) * std::size_t(height);
    const std::size_t maxBands = threads > 1 ? kMaxThreadedBands : kMaxBands;
    bandPixels = std::max(bandPixels, (count + maxBands - 1) / maxBands);
    const BandPlan plan = planBands(width, height, bandPixels);
    BandBuffers buffers;
    // Buffers of a few bands of a few pixels: failing to get them means a
    // size went wrong.
    if (!buffers.allocate(job, plan, threads)) std::abort();

    std::vector<std::uint8_t> written(bmp::kHeaderSize);
    fillBmp32Header(written.data(), width, height);
    written.reserve(encoded.size());
    const Status fault = runBands(job, plan, buffers, appendBytes, &written);
    if (!fault.ok() || written != encoded) std::abort();
}

// The band driver over the sources in their exact-size blocks (so a read
// past a band's bytes is caught).
inline void checkBandsInMemory(OpeCode code, const Loaded& first, const Loaded* second, std::int32_t number,
                               std::size_t bandPixels, unsigned threads, const std::vector<std::uint8_t>& encoded) {
    checkBands(code, first.source, second != nullptr ? &second->source : nullptr, number, first.width(),
               first.height(), bandPixels, threads, encoded);
}

// The band driver over sources written to files and opened as a run opens
// a regular file: the header and colour table read at the open, each band's
// bytes read at their offset.
inline void checkBandsFromFiles(OpeCode code, const Loaded& first, const Loaded* second, std::int32_t number,
                                std::size_t bandPixels, unsigned threads, const std::vector<std::uint8_t>& encoded) {
    SourceFile source1;
    SourceFile source2;
    if (!openBmpSource(writeScratch(0, first.bytes.get(), first.size), source1).ok() || !source1.fd ||
        source1.bytes != nullptr) {
        std::abort();
    }
    if (second != nullptr) {
        if (!openBmpSource(writeScratch(1, second->bytes.get(), second->size), source2).ok() || !source2.fd ||
            source2.bytes != nullptr) {
            std::abort();
        }
    }
    checkBands(code, source1, second != nullptr ? &source2 : nullptr, number, first.width(), first.height(),
               bandPixels, threads, encoded);
}

// What an input came to, for the replay test: whether it made a result
// (not when it is too short, a source is refused or over the pixel cap, or
// the sources differ in size), its size and the result file's bytes (the
// 54-byte header, then the pixels bottom row first).
struct CalcOutcome {
    bool computed = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> file;
};

// Which of the costlier paths an input takes.
enum class Paths { kSampled, kEvery };

}  // namespace calc

inline calc::CalcOutcome calcOne(const std::uint8_t* data, std::size_t size,
                                 calc::Paths paths = calc::Paths::kSampled) {
    using namespace calc;
    CalcOutcome outcome;
    if (size < kPrefix || size > 0x7FFFFFFF) return outcome;
    const OpeCode code = pickCode(data[0]);
    const Form form = Form(data[1] % 3u);
    const std::int32_t number = bmp::readI32(data, 2);
    const std::uint32_t firstLength = bmp::readU32(data, 6);
    const std::size_t bandPixels = 1 + data[10] % 64u;
    const std::uint32_t hash = paths == Paths::kEvery ? 0 : inputHash(data, size);
    const bool threaded = hash % kThreadedOneIn == 0;
    const bool fromFiles = (hash >> 16) % kFileOneIn == 0;
    const unsigned threads = threaded ? 1 + data[11] % 4u : 1;
    const std::uint8_t* files = data + kPrefix;
    const std::size_t filesSize = size - kPrefix;

    std::size_t size1 = filesSize;
    const std::uint8_t* data2 = files;
    std::size_t size2 = filesSize;
    if (form == kImageForm && firstLength != 0 && firstLength < filesSize) {
        size1 = firstLength;
        data2 = files + firstLength;
        size2 = filesSize - firstLength;
    }

    Loaded first;
    if (!loadSource(files, size1, "first", first)) return outcome;
    const std::int32_t width = first.width();
    const std::int32_t height = first.height();
    Loaded second;
    if (form == kImageForm) {
        if (!loadSource(data2, size2, "second", second) || second.width() != width || second.height() != height) {
            return outcome;
        }
    }
    const std::size_t count = first.pixels.size();
    const Pixel* secondPixels = form == kImageForm ? second.pixels.data() : nullptr;
    // A code without an operator leaves the result zero-filled.
    std::vector<Pixel> result(count, 0);
    const OpeDef* ope = findOpe(code);
    if (ope != nullptr) applyLoops(bestLoops(*ope), result.data(), first.pixels.data(), secondPixels, number, count);
    checkResult(code, result.data(), first.pixels.data(), secondPixels, number, count);

    // Encode as the writer does.
    std::vector<std::uint8_t> encoded(bmp::kHeaderSize + count * sizeof(Pixel));
    fillBmp32Header(encoded.data(), width, height);
    for (std::size_t i = 0; i < count; ++i) bmp::writeU32(encoded.data(), bmp::kHeaderSize + 4 * i, result[i]);

    // A code without an operator is refused by the command line: no run has
    // one, and its result made whole stays zero.
    const Loaded* secondLoaded = form == kImageForm ? &second : nullptr;
    if (ope != nullptr) {
        checkBandsInMemory(code, first, secondLoaded, number, bandPixels, threads, encoded);
        if (fromFiles) checkBandsFromFiles(code, first, secondLoaded, number, bandPixels, threads, encoded);
    }

    // Read the encoded bytes back, as a source.
    SourceFile reloaded;
    if (!sourceFromMemory(encoded.data(), std::uint32_t(encoded.size()), "result", reloaded).ok()) std::abort();
    if (reloaded.layout.width != width || reloaded.layout.height != height) std::abort();
    std::vector<Pixel> back(count, 0);
    if (!readRect(reloaded, PixelRect{0, height, 0, width}, nullptr, back.data()).ok() || back != result) std::abort();

    outcome.computed = true;
    outcome.width = width;
    outcome.height = height;
    outcome.file = std::move(encoded);
    return outcome;
}

}  // namespace fuzz
