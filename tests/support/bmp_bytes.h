// Builds BMP files byte by byte for tests, so every header field is visible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The fields of the 54-byte header, defaulting to a valid 24-bit file.
struct BmpFields {
    std::uint16_t bfType = 0x4D42;
    std::uint32_t bfSize = 0;  // 0: the file's real size is filled in
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 54;
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 1;
    std::int32_t biHeight = 1;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

void putU16(Bytes& b, std::size_t off, std::uint16_t v);
void putU32(Bytes& b, std::size_t off, std::uint32_t v);
std::uint32_t getU32(const Bytes& b, std::size_t off);

// The 54 header bytes of f; bfSize stays as given.
Bytes headerBytes(const BmpFields& f);

// A whole file: the header, then `body` (colour table and pixel rows as
// they should lie in the file). bfSize 0 is replaced by the file's size.
Bytes bmpFile(const BmpFields& f, const Bytes& body);

// The first `count` pixels, each given as the word 0xXXRRGGBB, as a 32-bit
// file stores them: blue, green, red, XX.
Bytes pixelFileBytes(const std::vector<std::uint32_t>& pixels, std::size_t count);

// Pixel rows in file order, each padded with zeros to a multiple of 4.
Bytes paddedRows(const std::vector<Bytes>& rows);

// A whole true-colour file (24 or 32 bits) of width x height from pixels
// given as 0xAARRGGBB words, top row first as one looks at the picture.
// topDown writes a negative biHeight with the rows in that order;
// otherwise the bottom row comes first in the file.
Bytes trueColorFile(std::uint16_t bits, std::int32_t width, std::int32_t height,
                    const std::vector<std::uint32_t>& topRowFirst, bool topDown = false);

// A colour table: each entry given as the word 0xXXRRGGBB and
// written as blue, green, red and the reserved byte XX.
Bytes lutBytes(const std::vector<std::uint32_t>& entries);

// A whole indexed file (8 or 1 bits) with a 40-byte info header: the table
// right behind the header (bfOffBits = 54 + 4 * entries), then the rows as
// given in file order, each padded to a multiple of 4. biHeight is taken
// as given, so its sign says how the rows are meant.
Bytes indexedFile(std::uint16_t bits, std::int32_t width, std::int32_t biHeight,
                  const std::vector<std::uint32_t>& lut, const std::vector<Bytes>& fileRows);

// The 32-bit file rastrel writes for width x height pixels given bottom row first.
Bytes expectedBmp32(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& bottomRowFirst);

// The same for a picture whose pixels are all `pixel` (quick at any size).
Bytes filledBmp32(std::int32_t width, std::int32_t height, std::uint32_t pixel);

// The pixels of a 32-bit file as rastrel writes it (54-byte header,
// bottom-up), bottom row first.
std::vector<std::uint32_t> pixelsOfBmp32(const Bytes& file);
