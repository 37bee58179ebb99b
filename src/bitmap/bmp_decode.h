// The row decoders, one per depth (RowDecoder, bitmap/bmp_layout.h), and
// the table that picks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap/bmp_layout.h"
#include "core/pixel.h"
#include "platform/cpu_paths.h"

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

// One row of 24-bit file pixels (3 x width bytes, nothing read beyond
// them) into width pixels. decodePixels24 runs the best form this CPU has;
// the list of all forms, plain first, is there for the tests.
using Row24Decoder = void (*)(const std::uint8_t* file, Pixel* out, std::size_t width);
std::span<const PathChoice<Row24Decoder>> row24Paths();

// One row of 8-bit indexes (count bytes, nothing read beyond them) into
// count pixels of the palette. decodePixels8 runs the best form this CPU
// has; the list of all forms, plain first, is there for the tests.
using Row8Decoder = void (*)(const std::uint8_t* at, std::size_t count, const Palette& palette, Pixel* out);
std::span<const PathChoice<Row8Decoder>> row8Paths();
