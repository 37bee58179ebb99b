// The BMP layout this program reads and writes.
//
//   offset size field            read                         written
//   0      2    bfType           "BM" (0x4D42)                "BM"
//   2      4    bfSize           not examined                 54 + biSizeImage
//   6      2    bfReserved1      0                            0
//   8      2    bfReserved2      0                            0
//   10     4    bfOffBits        start of the pixel array     54
//   14     4    biSize           40 at 8 bits, else ignored   40
//   18     4    biWidth   (s)    > 0                          width
//   22     4    biHeight  (s)    sign = row order, |h| > 0    height
//   26     2    biPlanes         1                            1
//   28     2    biBitCount       32, 24, 8 or 1               32
//   30     4    biCompression    0 (BI_RGB)                   0
//   34     4    biSizeImage      0, or tested against sizes   4 * w * |h|
//   38..53      resolution, colour counts: not examined        0
//
// A colour table of 4-byte entries (blue, green, red, reserved) lies from
// offset 54 up to bfOffBits. Rows are padded to a multiple of 4 bytes; a
// positive biHeight stores the bottom row first, a negative one the top row.
// Every multi-byte field is little-endian and read at its own offset, never
// through a cast of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp {

constexpr std::uint32_t kHeaderSize = 54;   // file header 14 + info header 40
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint16_t kMagic = 0x4D42;    // "BM"
constexpr std::uint32_t kLutOffset = 54;    // colour table right behind the header
constexpr std::uint32_t kLutEntrySize = 4;

constexpr std::size_t kOffType = 0;
constexpr std::size_t kOffSize = 2;
constexpr std::size_t kOffReserved1 = 6;
constexpr std::size_t kOffReserved2 = 8;
constexpr std::size_t kOffOffBits = 10;
constexpr std::size_t kOffInfoSize = 14;
constexpr std::size_t kOffWidth = 18;
constexpr std::size_t kOffHeight = 22;
constexpr std::size_t kOffPlanes = 26;
constexpr std::size_t kOffBitCount = 28;
constexpr std::size_t kOffCompression = 30;
constexpr std::size_t kOffSizeImage = 34;

inline std::uint16_t readU16(const std::uint8_t* p, std::size_t off) {
    return std::uint16_t(p[off] | (p[off + 1] << 8));
}
inline std::uint32_t readU32(const std::uint8_t* p, std::size_t off) {
    return std::uint32_t(p[off]) | (std::uint32_t(p[off + 1]) << 8) |
           (std::uint32_t(p[off + 2]) << 16) | (std::uint32_t(p[off + 3]) << 24);
}
inline std::int32_t readI32(const std::uint8_t* p, std::size_t off) {
    return std::int32_t(readU32(p, off));  // two's complement, defined since C++20
}
inline void writeU16(std::uint8_t* p, std::size_t off, std::uint16_t v) {
    p[off] = std::uint8_t(v);
    p[off + 1] = std::uint8_t(v >> 8);
}
inline void writeU32(std::uint8_t* p, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[off + i] = std::uint8_t(v >> (8 * i));
}

// The header fields the reader uses, taken from the first 54 bytes.
struct BmpHeader {
    std::uint16_t bfType;
    std::uint16_t bfReserved1;
    std::uint16_t bfReserved2;
    std::uint32_t bfOffBits;
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
};

// The caller guarantees at least kHeaderSize readable bytes.
inline BmpHeader parseBmpHeader(const std::uint8_t* p) {
    return BmpHeader{readU16(p, kOffType),      readU16(p, kOffReserved1), readU16(p, kOffReserved2),
                     readU32(p, kOffOffBits),   readU32(p, kOffInfoSize),  readI32(p, kOffWidth),
                     readI32(p, kOffHeight),    readU16(p, kOffPlanes),    readU16(p, kOffBitCount),
                     readU32(p, kOffCompression), readU32(p, kOffSizeImage)};
}

// |biHeight| as an unsigned value; -2^31 gives 2^31 without overflow.
inline std::uint32_t heightMagnitude(std::int32_t biHeight) {
    return biHeight < 0 ? 0u - std::uint32_t(biHeight) : std::uint32_t(biHeight);
}

// Bytes of a file row that carry pixels, and the padded row stride, for a
// depth of 1 to 32 bits and a width from 0 to 2^31 - 1. Both fit in 64
// bits with room to spare.
inline std::uint64_t rowPixelBytes(std::uint16_t bitCount, std::uint32_t width) {
    return (std::uint64_t(bitCount) * width + 7) / 8;
}
inline std::uint64_t rowStride(std::uint16_t bitCount, std::uint32_t width) {
    return (rowPixelBytes(bitCount, width) + 3) & ~std::uint64_t(3);
}

// Where `rows` rows (at least 1) of pixels from `start` end: behind the
// last pixel byte of the last row, whose padding is not counted. For such
// a depth and width, rows below 2^31 and a start below 2^32 it fits in 64
// bits.
inline std::uint64_t pixelRowsEnd(std::uint64_t start, std::uint16_t bitCount, std::uint32_t width,
                                  std::uint64_t rows) {
    return start + (rows - 1) * rowStride(bitCount, width) + rowPixelBytes(bitCount, width);
}

}  // namespace bmp
