// One input of the calculation fuzzer: a whole calculation in memory. It
// loads the sources, applies the operator, checks every result pixel
// against the operators' reference model, runs the same calculation again
// through the band driver in tiny bands on up to four threads and checks
// that it writes the same bytes, and loads the encoded result again.
// Shared by the fuzz target and the replay test.
//
// Input layout:
//   byte 0      the operator: 0-9 mod 11 pick one of the ten codes, 10 a code
//               without a kernel (which one is taken from the byte's high part)
//   byte 1      the form, mod 3: not form, image form, NUMBER form
//   bytes 2-5   the NUMBER, little-endian
//   bytes 6-9   image form: the length of the first source, little-endian;
//               0 or too long means both sources are the same bytes
//   byte 10     the band driver's band size: 1 + the byte mod 64 pixels, so
//               rows are cut into pieces or bands hold a few short rows
//               (raised so that a picture makes at most kMaxBands bands on
//               one thread, kMaxThreadedBands on several)
//   byte 11     the band driver's thread count: 1 + the byte mod 4
//   bytes 12-   the source file(s)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "whole_picture/whole_picture.h"
#include "bitmap/bmp_format.h"
#include "bitmap/bmp_source.h"
#include "bitmap/bmp_write.h"
#include "engine/band_driver.h"
#include "fuzz_input.h"
#include "ops/ope.h"
#include "support/ope_model.h"

namespace fuzz {
namespace calc {

inline constexpr OpeCode kKnownCodes[] = {kOpeAnd, kOpeOr,  kOpeExor, kOpeAdd, kOpeSub,
                                          kOpeMul, kOpeDiv, kOpeCmp,  kOpeSet, kOpeNot};
inline constexpr OpeCode kUnknownCodes[] = {0, '%', 'a', 0xFF};
inline constexpr std::size_t kPrefix = 12;

// The most bands one input is cut into, so that the fuzzer's time goes to
// new inputs rather than to many bands of one: on several threads each
// band also passes from a worker to the writer, and a few dozen bands
// already go round the ring of slots many times.
inline constexpr std::size_t kMaxBands = 1024;
inline constexpr std::size_t kMaxThreadedBands = 32;

enum Form { kNotForm, kImageForm, kNumberForm };

inline OpeCode pickCode(std::uint8_t b) {
    const unsigned i = b % 11u;
    return i < 10 ? kKnownCodes[i] : kUnknownCodes[(b / 11u) % 4u];
}

// One source as both paths read it: its bytes in a block of exactly their
// size (kept for the band driver) and the picture loadBmpBuffer makes.
struct Loaded {
    FileBuffer bytes;
    std::size_t size = 0;
    PixelImagePtr image;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Loads one source from its own exact-size block, as loadBmp does from a file.
inline bool loadSource(const std::uint8_t* data, std::size_t size, Loaded& out) {
    if (!withinPixelCap(data, size)) return false;
    out.bytes = exactCopy(data, size);
    if (!out.bytes) return false;
    out.size = size;
    out.image = loadBmpBuffer(out.bytes.get(), std::uint32_t(size), out.width, out.height);
    checkLoaded(out.bytes.get(), out.image, out.width, out.height);
    return bool(out.image);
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

// The calculation again as a run makes it: sources taken from the same
// exact-size blocks (so a read past a band's bytes is caught), the job
// built as runCalc builds it, the 54-byte header and then the bands the
// driver hands its writer, into one vector. The bytes must be `encoded`:
// the header and the whole-picture result.
inline void checkBands(OpeCode code, const Loaded& first, const Loaded* second, std::int32_t number,
                       std::size_t bandPixels, unsigned threads, const std::vector<std::uint8_t>& encoded) {
    SourceFile source1;
    SourceFile source2;
    // loadBmpBuffer took these bytes, through the same header test.
    if (!sourceFromMemory(first.bytes.get(), std::uint32_t(first.size), "first", source1).ok()) std::abort();
    if (second != nullptr &&
        !sourceFromMemory(second->bytes.get(), std::uint32_t(second->size), "second", source2).ok()) {
        std::abort();
    }
    // A code without an operator is refused by the command line: no run has it.
    const OpeDef* ope = findOpe(code);
    if (ope == nullptr) return;
    const BandJob job = makeBandJob(*ope, source1, second != nullptr ? &source2 : nullptr, number);

    const std::size_t count = std::size_t(first.width) * std::size_t(first.height);
    const std::size_t maxBands = threads > 1 ? kMaxThreadedBands : kMaxBands;
    bandPixels = std::max(bandPixels, (count + maxBands - 1) / maxBands);
    const BandPlan plan = planBands(first.width, first.height, bandPixels);
    BandBuffers buffers;
    // Buffers of a few bands of a few pixels: failing to get them means a
    // size went wrong.
    if (!buffers.allocate(job, plan, threads)) std::abort();

    std::vector<std::uint8_t> written(bmp::kHeaderSize);
    fillBmp32Header(written.data(), first.width, first.height);
    written.reserve(encoded.size());
    const Status fault = runBands(job, plan, buffers, appendBytes, &written);
    if (!fault.ok() || written != encoded) std::abort();
}

}  // namespace calc

inline void calcOne(const std::uint8_t* data, std::size_t size) {
    using namespace calc;
    if (size < kPrefix || size > 0x7FFFFFFF) return;
    const OpeCode code = pickCode(data[0]);
    const Form form = Form(data[1] % 3u);
    const std::int32_t number = bmp::readI32(data, 2);
    const std::uint32_t firstLength = bmp::readU32(data, 6);
    const std::size_t bandPixels = 1 + data[10] % 64u;
    const unsigned threads = 1 + data[11] % 4u;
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
    if (!loadSource(files, size1, first)) return;
    const std::int32_t width = first.width;
    const std::int32_t height = first.height;
    const PixelImagePtr result = allocPixelImage(width, height);
    if (!result) return;
    Loaded second;
    if (form == kImageForm) {
        if (!loadSource(data2, size2, second) || second.width != width || second.height != height) return;
    }
    const ConstPixelImage secondImage = form == kImageForm ? second.image.get() : nullptr;
    applyOpe(result.get(), code, first.image.get(), secondImage, number, width, height);

    const std::size_t count = std::size_t(width) * std::size_t(height);
    checkResult(code, pixelRun(result.get()), pixelRun(first.image.get()),
                secondImage != nullptr ? pixelRun(secondImage) : nullptr, number, count);

    // Encode as the writer does.
    const std::size_t pixelBytes = count * sizeof(Pixel);
    std::vector<std::uint8_t> encoded(bmp::kHeaderSize + pixelBytes);
    fillBmp32Header(encoded.data(), width, height);
    std::memcpy(encoded.data() + bmp::kHeaderSize, pixelRun(result.get()), pixelBytes);

    checkBands(code, first, form == kImageForm ? &second : nullptr, number, bandPixels, threads, encoded);

    // Read the encoded bytes back.
    std::int32_t width3 = 0;
    std::int32_t height3 = 0;
    const PixelImagePtr reloaded = loadBmpBuffer(encoded.data(), std::uint32_t(encoded.size()), width3, height3);
    if (!reloaded || width3 != width || height3 != height) std::abort();
    if (std::memcmp(pixelRun(reloaded.get()), pixelRun(result.get()), pixelBytes) != 0) std::abort();
}

}  // namespace fuzz
