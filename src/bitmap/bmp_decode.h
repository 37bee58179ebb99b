// The row decoders, one per depth, and the table that picks them.
//
// A row decoder turns `count` file pixels of one row into 32-bit pixels.
// `at` points at the byte that holds the first of them; at 1 bit, `phase`
// (0 to 7) is that pixel's place in the byte, counted from the top bit, and
// other depths ignore it. A decoder reads only the bytes those pixels
// occupy (never a row's padding) and writes exactly count pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap/bmp_layout.h"
#include "bitmap/pixel_image.h"
#include "engine/cpu_paths.h"

using RowDecoder = void (*)(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette,
                            Pixel* out);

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

// Decodes every row of a picture whose file lies whole in memory, image
// row 0 first, into width * height pixels.
void decodeRows(const BmpLayout& layout, const Palette& palette, const std::uint8_t* file, Pixel* run);

// One row of 24-bit file pixels (3 x width bytes, nothing read beyond
// them) into width pixels. decodePixels24 runs the best form this CPU has;
// the list of all forms, plain first, is there for the tests.
using Row24Decoder = void (*)(const std::uint8_t* file, Pixel* out, std::size_t width);
std::span<const PathChoice<Row24Decoder>> row24Paths();
