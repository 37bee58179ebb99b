// The reader of `--any-bmp`: every BMP file the common image tools write
// and read, beside the plain reader of bmp_layout.h.
//
// It takes the information headers of 12 bytes (OS/2 1.x: 16-bit sizes,
// 3-byte colour entries), 16 and 64 (OS/2 2.x), 40, 52, 56, 108 and 124
// bytes (Windows); 1, 2, 4 and 8 bits with a colour table of biClrUsed
// entries (2^bits when 0) and any gap before the pixels; 16 bits (5-5-5)
// and 16 or 32 bits by bit fields (BI_BITFIELDS, BI_ALPHABITFIELDS),
// every channel scaled to 8 bits; 24 and 32 bits; RLE8 and RLE4
// (decode_rle.h). It refuses what it cannot read with a status that has a
// message of its own (core/status.h, the kAny kinds).
//
// A file that the plain reader reads is read by it, also with --any-bmp:
// the two give the same pixels there by construction. The plain reader's
// refusal is set aside and the file is tried again here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/bmp_layout.h"
#include "core/status.h"

// Which reader a source is read with: the plain one alone (the program's
// own behaviour), or the plain one and then this one (--any-bmp).
enum class BmpReader : unsigned char { kPlain, kAny };

namespace bmp {

// The file header and the smallest information header: a file of fewer
// bytes is too small for either reader.
constexpr std::uint32_t kAnyMinFileSize = 14 + 12;

// The bytes at a file's start that the header test of this reader looks
// at: the longest information header, the four masks that may follow the
// 40-byte one, and a colour table of 256 entries of 4 bytes.
constexpr std::size_t kAnyHeadBytes = 14 + 124 + 16 + 256 * 4;

// What a compression code stands for in this reader.
enum class AnyCoding : std::uint8_t { kRows, kFields, kRle8, kRle4 };

}  // namespace bmp

// The header test of this reader. `head` holds the first headBytes bytes
// of a file of `size` bytes (at least the smaller of size and
// kAnyHeadBytes). Gives ok with the layout and the palette (the colour
// table, or the bit fields), or a refusal of a kAny kind with the values
// its message needs (core/status.h). Does not scan an RLE stream: that is
// scanRleStream's (decode_rle.h), once the source can be read.
Status acceptAnyBmpHeader(const std::uint8_t* head, std::size_t headBytes, std::uint32_t size, BmpLayout& layout,
                          Palette& palette);

// How many of the first bytes of a file are of use to this reader, from
// its first 54 bytes (`first` holds them): the header, masks and colour
// table, and the pixel rows up to the last pixel byte; the whole file (up
// to `limit`) for an RLE stream, whose end is not known before it is
// read; at least kAnyHeadBytes (or `limit`, where that is smaller).
std::uint64_t anyUsefulBytes(const std::uint8_t* first, std::uint64_t limit);
