// The row decoders, one per depth (RowDecoder, bitmap/bmp_layout.h), and
// the table that picks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap/bmp_layout.h"
#include "core/pixel.h"
#include "cpu/cpu_paths.h"

// 32 bits: the four bytes unchanged, the fourth included.
void decodePixels32(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out);
// 24 bits: blue, green and red; the fourth byte 0.
void decodePixels24(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out);
// 8 bits: the palette entry of each index byte.
void decodePixels8(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out);
// 1 bit: entry 1 for a set bit, entry 0 for a clear one; the top bit is the leftmost pixel.
void decodePixels1(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out);

// The decoder of a depth, or none when the depth has no decoder.
RowDecoder findDecoder(std::uint16_t bitCount);

// The decoders of 24 and 8 bits have faster forms by CpuPath: their plain
// forms are here, the tables of all forms, plain first, in the file of the
// build's processor (decode_forms_x86.cpp, or decode_forms_plain.cpp where
// there are no vector forms). decodePixels24 and decodePixels8 run the best
// form this CPU has; the tables are there for the tests too.

// One row of 24-bit file pixels (3 x width bytes, nothing read beyond
// them) into width pixels.
using Row24Decoder = void (*)(const std::uint8_t* file, Pixel* out, std::size_t width);
void decodeRow24Plain(const std::uint8_t* file, Pixel* out, std::size_t width);
std::span<const PathChoice<Row24Decoder>> row24Paths();

// One row of 8-bit indexes (count bytes, nothing read beyond them) into
// count pixels of the palette.
using Row8Decoder = void (*)(const std::uint8_t* at, std::size_t count, const Palette& palette, Pixel* out);
void decodeRow8Plain(const std::uint8_t* at, std::size_t count, const Palette& palette, Pixel* out);
std::span<const PathChoice<Row8Decoder>> row8Paths();
