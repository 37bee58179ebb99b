/*
 * Builds BMP sources from a shape and a seed, and computes the expected result of an operator by
 * loading whole pictures and applying it to them. The bytes of randomPicture go into
 * wholeResultPixels, and wholeResultFile puts a 32-bit header in front of the pixels that gives. A
 * refused source travels through both as an empty vector, so a caller has to test for emptiness
 * before comparing.
 */
#include "support/pictures.h"

#include <cstring>
#include <random>

#include "bitmap/bmp_write.h"
#include "whole_picture/whole_picture.h"
#include "ops/ope.h"

Bytes randomPicture(const PictureShape& shape) {
    std::mt19937 random(shape.seed);
    const std::uint32_t lut = shape.bits == 8 ? shape.lutEntries : shape.bits == 1 ? 2 : 0;
    const std::size_t stride = (std::size_t(shape.width) * shape.bits + 31) / 32 * 4;
    const std::size_t rowBytes = (std::size_t(shape.width) * shape.bits + 7) / 8;
    std::size_t bodyBytes = 4 * std::size_t(lut) + stride * std::size_t(shape.height);
    // Width 5 at 24 bits has a stride of 16 and 15 row bytes, so the cut drops 1 byte, and from
    // the last row alone.
    if (shape.cutPadding) bodyBytes -= stride - rowBytes;
    Bytes body;
    // Whole 4-byte words are appended, so the body can overshoot by up to 3 bytes before the
    // resize trims it.
    body.reserve(bodyBytes + 3);
    while (body.size() < bodyBytes) {
        const std::uint32_t word = random();
        for (int i = 0; i < 4; ++i) body.push_back(std::uint8_t(word >> (8 * i)));
    }
    body.resize(bodyBytes);
    BmpFields f;
    f.bfOffBits = 54 + 4 * lut;
    f.biWidth = shape.width;
    f.biHeight = shape.topDown ? -shape.height : shape.height;
    f.biBitCount = shape.bits;
    return bmpFile(f, body);
}

std::vector<Pixel> wholeResultPixels(OpeCode code, const Bytes& first, const Bytes* second, std::int32_t number) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    const PixelImagePtr a = loadBmpBuffer(first.data(), std::uint32_t(first.size()), width, height);
    if (!a) return {};
    PixelImagePtr b;
    if (second != nullptr) {
        std::int32_t width2 = 0;
        std::int32_t height2 = 0;
        b = loadBmpBuffer(second->data(), std::uint32_t(second->size()), width2, height2);
        if (!b || width2 != width || height2 != height) return {};
    }
    const PixelImagePtr result = allocPixelImage(width, height);
    if (!result) return {};
    // A code without an operator leaves the result zero-filled.
    (void)applyOpe(result.get(), code, a.get(), b.get(), number, width, height);
    const Pixel* run = imagePixels(result.get());
    return std::vector<Pixel>(run, run + std::size_t(width) * std::size_t(height));
}

Bytes wholeResultFile(OpeCode code, const Bytes& first, const Bytes* second, std::int32_t number) {
    const std::vector<Pixel> pixels = wholeResultPixels(code, first, second, number);
    if (pixels.empty()) return {};
    const std::int32_t width = std::int32_t(getU32(first, 18));
    // Taken from the pixel count because biHeight is negative for a top-down source; pixels is not
    // empty here, so width is not 0.
    const std::int32_t height = std::int32_t(pixels.size() / std::size_t(width));
    Bytes file(54);
    fillBmp32Header(file.data(), width, height);
    const Bytes pixelBytes = pixelFileBytes(pixels, pixels.size());
    file.insert(file.end(), pixelBytes.begin(), pixelBytes.end());
    return file;
}
