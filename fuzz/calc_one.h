// One input of the calculation fuzzer: a whole calculation in memory. It
// loads the sources, applies the operator, checks every result pixel
// against the operators' reference model, encodes the result as a 32-bit
// BMP and loads that again.
// Shared by the fuzz target and the replay test.
//
// Input layout:
//   byte 0      the operator: 0-9 mod 11 pick one of the ten codes, 10 a code
//               without a kernel (which one is taken from the byte's high part)
//   byte 1      the form, mod 3: not form, image form, NUMBER form
//   bytes 2-5   the NUMBER, little-endian
//   bytes 6-9   image form: the length of the first source, little-endian;
//               0 or too long means both sources are the same bytes
//   bytes 10-   the source file(s)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/bmp_file.h"
#include "bitmap/bmp_format.h"
#include "fuzz_input.h"
#include "ops/ope.h"
#include "support/ope_model.h"

namespace fuzz {
namespace calc {

inline constexpr OpeCode kKnownCodes[] = {kOpeAnd, kOpeOr,  kOpeExor, kOpeAdd, kOpeSub,
                                          kOpeMul, kOpeDiv, kOpeCmp,  kOpeSet, kOpeNot};
inline constexpr OpeCode kUnknownCodes[] = {0, '%', 'a', 0xFF};
inline constexpr std::size_t kPrefix = 10;

enum Form { kNotForm, kImageForm, kNumberForm };

inline OpeCode pickCode(std::uint8_t b) {
    const unsigned i = b % 11u;
    return i < 10 ? kKnownCodes[i] : kUnknownCodes[(b / 11u) % 4u];
}

// Loads one source from its own exact-size block, as loadBmp does from a file.
inline PixelImagePtr loadSource(const std::uint8_t* data, std::size_t size, std::int32_t& width, std::int32_t& height) {
    width = 0;
    height = 0;
    if (!withinPixelCap(data, size)) return nullptr;
    const FileBuffer copy = exactCopy(data, size);
    if (!copy) return nullptr;
    PixelImagePtr image = loadBmpBuffer(copy.get(), std::uint32_t(size), width, height);
    checkLoaded(copy.get(), image, width, height);
    return image;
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

}  // namespace calc

inline void calcOne(const std::uint8_t* data, std::size_t size) {
    using namespace calc;
    if (size < kPrefix || size > 0x7FFFFFFF) return;
    const OpeCode code = pickCode(data[0]);
    const Form form = Form(data[1] % 3u);
    const std::int32_t number = bmp::readI32(data, 2);
    const std::uint32_t firstLength = bmp::readU32(data, 6);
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

    std::int32_t width = 0;
    std::int32_t height = 0;
    const PixelImagePtr first = loadSource(files, size1, width, height);
    if (!first) return;
    const PixelImagePtr result = allocPixelImage(width, height);
    if (!result) return;
    PixelImagePtr second;
    if (form == kImageForm) {
        std::int32_t width2 = 0;
        std::int32_t height2 = 0;
        second = loadSource(data2, size2, width2, height2);
        if (!second || width2 != width || height2 != height) return;
    }
    applyOpe(result.get(), code, first.get(), second.get(), number, width, height);

    const std::size_t count = std::size_t(width) * std::size_t(height);
    checkResult(code, pixelRun(result.get()), pixelRun(first.get()), second ? pixelRun(second.get()) : nullptr,
                number, count);

    // Encode as the writer does, then read the bytes back.
    const std::size_t pixelBytes = count * sizeof(Pixel);
    std::vector<std::uint8_t> encoded(bmp::kHeaderSize + pixelBytes);
    fillBmp32Header(encoded.data(), width, height);
    std::memcpy(encoded.data() + bmp::kHeaderSize, pixelRun(result.get()), pixelBytes);

    std::int32_t width3 = 0;
    std::int32_t height3 = 0;
    const PixelImagePtr reloaded = loadBmpBuffer(encoded.data(), std::uint32_t(encoded.size()), width3, height3);
    if (!reloaded || width3 != width || height3 != height) std::abort();
    if (std::memcmp(pixelRun(reloaded.get()), pixelRun(result.get()), pixelBytes) != 0) std::abort();
}

}  // namespace fuzz
