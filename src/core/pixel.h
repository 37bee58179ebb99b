// The pixel every layer shares: a 32-bit number whose bits 0-7 are blue,
// 8-15 green, 16-23 red and 24-31 a fourth byte that carries no colour, so
// 0x00RRGGBB is the colour with red RR, green GG, blue BB and a fourth byte
// of 0. A file stores it as the bytes blue, green, red, fourth byte
// (core/pixel_bytes.h turns the one into the other). The fourth byte
// travels with the pixel: the decoders set it, cmp compares it, set writes
// it, the writer stores it.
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
