/*
 * Makes test pictures from a seed and computes the result expected of them. randomPicture builds a
 * BMP file in memory; wholeResultPixels reads one or two such files whole and runs the operator's
 * loops once over all pixels; wholeResultFile puts a 32-bit header before those pixels. An empty
 * result stands for a refused source and passes through both steps.
 */
#include "support/pictures.h"

#include <cstring>
#include <random>

#include "bitmap/bmp_write.h"
#include "ops/ope.h"
#include "support/read_picture.h"

Bytes randomPicture(const PictureShape& shape) {
    std::mt19937 random(shape.seed);
    const std::uint32_t lut = shape.bits == 8 ? shape.lutEntries : shape.bits == 1 ? 2 : 0;
    // Rows are padded to 4 bytes. A 24-bit row of width 5 has 120 bits: a stride of 16, of which
    // 15 are pixel bytes, so cutPadding drops 1 byte.
    const std::size_t stride = (std::size_t(shape.width) * shape.bits + 31) / 32 * 4;
    const std::size_t rowBytes = (std::size_t(shape.width) * shape.bits + 7) / 8;
    std::size_t bodyBytes = 4 * std::size_t(lut) + stride * std::size_t(shape.height);
    if (shape.cutPadding) bodyBytes -= stride - rowBytes;
    Bytes body;
    // Whole 4-byte words are appended, so the body can overshoot by up to 3 bytes before resize
    // trims it.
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
    const ReadPicture a = readPicture(first);
    if (!a.status.ok()) return {};
    ReadPicture b;
    if (second != nullptr) {
        b = readPicture(*second);
        if (!b.status.ok() || b.width != a.width || b.height != a.height) return {};
    }
    std::vector<Pixel> result(a.pixels.size(), 0);
    // A code without an operator leaves the result zero-filled.
    if (const OpeDef* ope = findOpe(code)) {
        applyLoops(bestLoops(*ope), result.data(), a.pixels.data(), second != nullptr ? b.pixels.data() : nullptr,
                   number, result.size());
    }
    return result;
}

Bytes wholeResultFile(OpeCode code, const Bytes& first, const Bytes* second, std::int32_t number) {
    const std::vector<Pixel> pixels = wholeResultPixels(code, first, second, number);
    // Must come before the width is read and divided by: a refused source may be too short or have
    // width 0.
    if (pixels.empty()) return {};
    const std::int32_t width = std::int32_t(getU32(first, 18));
    // Taken from the pixel count, so a top-down source's negative biHeight gives a positive height
    // here.
    const std::int32_t height = std::int32_t(pixels.size() / std::size_t(width));
    Bytes file(54);
    fillBmp32Header(file.data(), width, height);
    const Bytes pixelBytes = pixelFileBytes(pixels, pixels.size());
    file.insert(file.end(), pixelBytes.begin(), pixelBytes.end());
    return file;
}
