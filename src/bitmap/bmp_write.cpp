/*
 * Builds the header of a 32-bit BMP and works out its file size; the size is counted in 64 bits so
 * that bmp32FitsHeader can rule out a picture before fillBmp32Header's 32-bit sums would wrap.
 */
#include "bitmap/bmp_write.h"

#include <cstring>

#include "bitmap/bmp_format.h"

static_assert(kBmp32HeaderBytes == bmp::kHeaderSize);

void fillBmp32Header(std::uint8_t header[kBmp32HeaderBytes], std::int32_t width, std::int32_t height) {
    // Fields not set below stay 0, among them the compression, where 0 means BI_RGB.
    std::memset(header, 0, bmp::kHeaderSize);
    // Rows of 4-byte pixels need no padding: 3 x -2 gives 4 * 3 * 2 = 24.
    const std::uint32_t sizeImage = 4u * std::uint32_t(width) * bmp::heightMagnitude(height);
    bmp::writeU16(header, bmp::kOffType, bmp::kMagic);
    bmp::writeU32(header, bmp::kOffSize, bmp::kHeaderSize + sizeImage);
    bmp::writeU32(header, bmp::kOffOffBits, bmp::kHeaderSize);
    bmp::writeU32(header, bmp::kOffInfoSize, bmp::kInfoHeaderSize);
    bmp::writeU32(header, bmp::kOffWidth, std::uint32_t(width));
    bmp::writeU32(header, bmp::kOffHeight, std::uint32_t(height));
    bmp::writeU16(header, bmp::kOffPlanes, 1);
    bmp::writeU16(header, bmp::kOffBitCount, 32);
    bmp::writeU32(header, bmp::kOffSizeImage, sizeImage);
}

std::uint64_t bmp32FileBytes(std::int32_t width, std::int32_t height) {
    // The 64-bit factor comes first to widen the whole product: 32768 x 32768 needs 2^32 pixel
    // bytes, which 32 bits would wrap to 0.
    return bmp::kHeaderSize + std::uint64_t(4) * std::uint32_t(width) * bmp::heightMagnitude(height);
}

bool bmp32FitsHeader(std::int32_t width, std::int32_t height) {
    // bfSize and biSizeImage are 32-bit fields: a larger file would carry a
    // wrong header, so it is not made at all.
    return bmp32FileBytes(width, height) <= 0xFFFFFFFFu;
}
