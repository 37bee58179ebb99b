// Helpers shared by the fuzz targets: the pixel cap and exact-size copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bitmap/bmp_decode.h"
#include "bitmap/bmp_file.h"
#include "bitmap/bmp_format.h"

namespace fuzz {

// The most pixels a fuzz input may ask for, so that the fuzzer explores
// headers instead of spending its time in huge allocations.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 22;

// Whether loading this input may allocate more than kMaxPixels pixels. A
// header that asks for more is still loaded when the header check refuses
// it or its depth has no decoder, since the load then stops before any
// allocation: the fuzzer keeps exploring huge sizes in the check itself.
inline bool withinPixelCap(const std::uint8_t* data, std::size_t size) {
    if (size <= bmp::kHeaderSize) return true;
    const std::int32_t width = bmp::readI32(data, bmp::kOffWidth);
    if (width < 1) return true;
    const std::uint64_t height = bmp::heightMagnitude(bmp::readI32(data, bmp::kOffHeight));
    if (std::uint64_t(width) * height <= kMaxPixels) return true;
    if (findDecoder(bmp::readU16(data, bmp::kOffBitCount)) == nullptr) return true;
    return checkBmpHeader(data, std::uint32_t(size)) != kHeaderOk;
}

// A copy of bytes in a block of exactly their size, so that the sanitizer
// catches any read past the end of one source.
inline FileBuffer exactCopy(const std::uint8_t* data, std::size_t size) {
    FileBuffer copy(static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size)));
    if (copy && size != 0) std::memcpy(copy.get(), data, size);
    return copy;
}

// What every caller of loadBmpBuffer relies on: either no image and a size
// of 0 x 0, or an image of biWidth x |biHeight| pixels whose row table
// points at consecutive rows of one run. Touches every pixel, so that an
// image smaller than it claims to be is caught. Aborts on a breach.
inline void checkLoaded(const std::uint8_t* data, const PixelImagePtr& image, std::int32_t width,
                        std::int32_t height) {
    if (!image) {
        if (width != 0 || height != 0) std::abort();
        return;
    }
    const std::int32_t biWidth = bmp::readI32(data, bmp::kOffWidth);
    const std::uint32_t biHeight = bmp::heightMagnitude(bmp::readI32(data, bmp::kOffHeight));
    if (width < 1 || height < 1 || width != biWidth || std::uint32_t(height) != biHeight) std::abort();

    const PixelImage rows = image.get();
    volatile std::uint32_t sum = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        if (rows[y] != rows[0] + std::size_t(y) * std::size_t(width)) std::abort();
        for (std::int32_t x = 0; x < width; ++x) sum = sum + rows[y][x];
    }
    (void)sum;
}

}  // namespace fuzz
