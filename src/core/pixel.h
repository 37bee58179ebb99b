// The pixel every layer shares: four bytes in memory order blue, green, red
// and a fourth byte that carries no colour.
//
// Read as a little-endian word, blue is bits 0-7, green 8-15, red 16-23 and
// the fourth byte 24-31, so 0x00RRGGBB is the colour with red RR, green GG,
// blue BB and a fourth byte of 0. The fourth byte travels with the pixel:
// the decoders set it, cmp compares it, set writes it, the writer stores it.
#pragma once

#include <cstdint>

using Pixel = std::uint32_t;

// A rectangle of a picture: `rows` rows from image row y0 (row 0 is the
// bottom row), each `count` pixels from column x0.
struct PixelRect {
    std::int32_t y0 = 0;
    std::int32_t rows = 0;
    std::int32_t x0 = 0;
    std::int32_t count = 0;
};
