// What the header check learns of a source: where every pixel lies.
//
// acceptBmpHeader checks the 54-byte header against the file's size once
// and hands on a BmpLayout; the row decoders and the band driver use it and
// never parse the header again. Every offset it yields for a pixel of the
// picture lies inside the file.
#pragma once

#include <cstdint>

#include "bitmap/pixel_image.h"

struct BmpLayout {
    std::uint16_t bitCount = 0;   // 32, 24, 8 or 1: a depth with a decoder
    std::int32_t width = 0;       // >= 1
    std::int32_t height = 0;      // >= 1, the magnitude of biHeight
    bool topDown = false;         // biHeight < 0: the first file row is the top row
    std::uint32_t offBits = 0;    // where the pixel array starts
    std::uint64_t stride = 0;     // bytes from one file row to the next
    std::uint32_t lutSize = 0;    // colour-table entries: (bfOffBits - 54) / 4

    // The file row that holds image row y (row 0 is the bottom row).
    std::uint64_t fileRowOf(std::int32_t y) const {
        return topDown ? std::uint64_t(height - 1 - y) : std::uint64_t(y);
    }
    // The offset of the first byte of image row y.
    std::uint64_t rowOffset(std::int32_t y) const { return offBits + fileRowOf(y) * stride; }
    // Within a row: the byte that holds pixel x, and the bytes that pixels
    // 0 to x - 1 need.
    std::uint64_t pixelByte(std::uint64_t x) const { return x * bitCount / 8; }
    std::uint64_t pixelEnd(std::uint64_t x) const { return (x * bitCount + 7) / 8; }
};

// The colours an indexed source names, as pixels: entries 0 to 255 of an
// 8-bit table (an index beyond the table gives 0), or the two entries of a
// 1-bit table with quad[n], the four pixels of the half byte n.
struct Palette {
    Pixel entry[256] = {};
    Pixel quad[16][4] = {};
};

// The bytes of the colour table that the decoders use, from offset 54:
// up to 256 entries at 8 bits, 2 at 1 bit, none at 24 and 32.
std::uint32_t paletteBytes(const BmpLayout& layout);

// Builds the palette from those bytes (paletteBytes(layout) of them).
void fillPalette(const BmpLayout& layout, const std::uint8_t* lut, Palette& palette);

// The bytes of a file with this 54-byte header that its pixels need: up to
// the last pixel byte of the last row (the row's padding not counted), a
// pixel array that would start inside the header taken to start at 54.
// For a depth with a decoder, biWidth >= 1 and biHeight neither 0 nor
// -2^31; 0 for any other header. The header check refuses a file shorter
// than this (its code 9).
std::uint64_t neededFileSize(const std::uint8_t* header);

// The layout of a header that checkBmpHeader accepted, whose depth has a
// decoder, biWidth >= 1 and biHeight neither 0 nor -2^31.
BmpLayout layoutOf(const std::uint8_t* header);

// The whole test of a source's header: checkBmpHeader, then a depth
// without a decoder ("Unsupported bit count. %u\n"), then a width or height
// of 0 or less ("Couldn't allocate memory. destination\n"). Reads only the
// 54 header bytes; size is the file's size. Gives 0 and the layout, or the
// check's code (with its message, if any) or -1.
int acceptBmpHeader(const std::uint8_t* header, std::uint32_t size, BmpLayout& layout);
