// What the header test learns of a source: where every pixel lies and how
// it is decoded.
//
// acceptBmpHeader reads the 54-byte header once, checks it against the
// file's size and hands on a BmpLayout; the readers use it and never parse
// the header again. Every offset it yields for a pixel of the picture lies
// inside the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/bmp_format.h"
#include "core/pixel.h"
#include "core/status.h"

// One channel of a bit-field pixel (bitmap/bmp_any.h): the bits of a file
// word that hold it, and its values scaled to 0-255. A channel of 0 bits
// is 0 in every pixel.
struct BitField {
    std::uint8_t shift = 0;       // its lowest bit in the word
    std::uint8_t bits = 0;        // how many bits it has, 0 to 32
    std::uint32_t low = 0;        // 2^bits - 1: its bits, once shifted down
    // Up to 16 bits: v * 255 / low is (v * multiplier) >> (bits + 23).
    std::uint32_t multiplier = 0;
};

// The colours an indexed source names, as pixels: entries 0 to 255 of an
// 8-bit table (an index beyond the table gives 0), or the two entries of a
// 1-bit table with quad[n], the four pixels of the half byte n.
struct Palette {
    Pixel entry[256] = {};
    Pixel quad[16][4] = {};
    // Of an 8-bit table: byte c of every entry (blue, green, red, reserved),
    // for the forms that look up bytes rather than words.
    std::uint8_t planes[4][256] = {};
    // Of a bit-field source: blue, green, red and the fourth byte; at 16
    // bits also the pixel of every word (a block the source owns), which
    // its decoder needs.
    BitField fields[4] = {};
    const Pixel* wordPixels = nullptr;
};

// A row decoder turns `count` file pixels of one row into 32-bit pixels.
// `at` points at the byte that holds the first of them; below 8 bits,
// `phase` is that pixel's place among the pixels of its byte (0 to 7 at 1
// bit), counted from the top bits, and other depths ignore it. A decoder
// reads only the bytes those pixels occupy (never a row's padding) and
// writes exactly count pixels.
using RowDecoder = void (*)(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette,
                            Pixel* out);

// Where the bytes of a rectangle of pixels lie in the file: from `offset`,
// `bytes` of them, with file row `firstFileRow` first.
struct ByteSpan {
    std::uint64_t offset = 0;
    std::size_t bytes = 0;
    std::uint64_t firstFileRow = 0;
};

struct BmpLayout {
    std::uint16_t bitCount = 0;   // 32, 24, 8 or 1 (with --any-bmp also 16, 4 and 2)
    std::int32_t width = 0;       // >= 1
    std::int32_t height = 0;      // >= 1, the magnitude of biHeight
    bool topDown = false;         // biHeight < 0: the first file row is the top row
    std::uint32_t offBits = 0;    // where the pixel array starts
    std::uint64_t stride = 0;     // bytes from one file row to the next
    std::uint32_t lutSize = 0;    // colour-table entries: (bfOffBits - 54) / 4
    RowDecoder decode = nullptr;  // the decoder of the depth
    // 32-bit words whose bit fields put a channel elsewhere than BI_RGB
    // does: decoded, never read straight into pixels.
    bool rearranged = false;
    // 8 or 4: the pixels are an RLE stream from offBits (bitmap/decode_rle.h),
    // read in file order; stride and decode are not used. 0: rows.
    std::uint8_t rleBits = 0;

    // The file row that holds image row y (row 0 is the bottom row).
    std::uint64_t fileRowOf(std::int32_t y) const {
        return topDown ? std::uint64_t(height - 1 - y) : std::uint64_t(y);
    }
    // Within a row: the byte that holds pixel x, and the bytes that pixels
    // 0 to x - 1 need.
    std::uint64_t pixelByte(std::uint64_t x) const { return x * bitCount / 8; }
    std::uint64_t pixelEnd(std::uint64_t x) const { return (x * bitCount + 7) / 8; }

    // The bytes that hold a rectangle: its rows lie one after another in
    // the file, in either order, and the span runs from the first pixel
    // byte of the lowest file row to the last pixel byte of the highest, so
    // a last row without its padding is never read past.
    ByteSpan spanOf(const PixelRect& rect) const;
    // The most bytes that spanOf gives for a rectangle of at most `rows`
    // whole rows, or of one row's piece of at most `pixels` (pixels < width).
    std::uint64_t largestSpan(std::int32_t rows, std::int32_t pixels) const;
    // Whether the span's bytes are the rectangle's pixels as decodeSpan
    // would give them: 32 bits a pixel, its rows in the file in its own
    // order with nothing between them. Such a span may be read straight
    // into the pixels.
    bool spanIsPixels(const ByteSpan& span, const PixelRect& rect) const {
        return bitCount == 32 && !rearranged && (rect.rows == 1 || !topDown) &&
               span.bytes == std::size_t(rect.rows) * std::size_t(rect.count) * sizeof(Pixel);
    }
    // Decodes a rectangle from the bytes of its span into rows of
    // rect.count pixels, image row rect.y0 first.
    void decodeSpan(const std::uint8_t* bytes, const ByteSpan& span, const PixelRect& rect, const Palette& palette,
                    Pixel* out) const;
};

// The bytes of the colour table that the decoders use, from offset 54:
// up to 256 entries at 8 bits, 2 at 1 bit, none at 24 and 32.
std::uint32_t paletteBytes(const BmpLayout& layout);

std::uint32_t paletteBytes(const bmp::BmpHeader& header);

// Builds the palette from those bytes (paletteBytes(layout) of them).
void fillPalette(const BmpLayout& layout, const std::uint8_t* lut, Palette& palette);

// Completes a palette whose entries are in place: the byte planes of an
// 8-bit table, the half-byte quads of a 1-bit one (fillPalette's last step).
void finishPalette(std::uint16_t bitCount, Palette& palette);

// The refusal (of `kind`) of a file that is no BMP: it carries the file's
// first 16 bytes, little-endian in value[0] and value[1], so that an
// explanation can tell what it looks like instead. `head` holds them.
Status notBmpWithLead(StatusKind kind, const std::uint8_t* head);

// The bytes of a file with this header that its pixels need: up to the
// last pixel byte of the last row (the row's padding not counted), a pixel
// array that would start inside the header taken to start at 54. For a
// depth with a decoder, biWidth >= 1 and biHeight neither 0 nor -2^31; 0
// for any other header. The header check refuses a file shorter than this.
std::uint64_t neededFileSize(const bmp::BmpHeader& header);

// The whole test of a source's header: no header at all (no bytes, or a
// size of 54 or fewer: kHeaderNoData), then the fields of the header
// against each other and the file's size (the other kHeader kinds, in
// their order), then a depth without a decoder (kBadBitCount), then a
// width or height of 0 or less (kNoPictureSize). Reads only the 54 header
// bytes; size is the file's size. Gives ok and the layout, or the refusal
// with the values its kind carries (core/status.h).
Status acceptBmpHeader(const std::uint8_t* header, std::uint32_t size, BmpLayout& layout);
