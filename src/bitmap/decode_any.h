// The row decoders that only --any-bmp's reader (bitmap/bmp_any.h) picks:
// 4 and 2 bits with a colour table, 16 and 32 bits by bit fields. Each is
// a RowDecoder (bitmap/bmp_layout.h): it reads only the bytes that hold the
// pixels asked for and writes exactly count pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/bmp_layout.h"
#include "core/block.h"
#include "core/pixel.h"

// 4 bits: two indexes a byte, the high half byte the left pixel; phase 1
// starts at a byte's low half. An index beyond the table gives 0.
void decodePixels4(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out);
// 2 bits: four indexes a byte, the top two bits the leftmost pixel; phase
// 0 to 3 is the first pixel's place in its byte.
void decodePixels2(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out);

// 16 and 32 bits: each pixel a little-endian word whose channels lie where
// palette.fields says (blue, green, red and the fourth byte), each scaled
// to 8 bits by scaledField. At 16 bits by palette.wordPixels, which must
// be there (wordPixelTable's, as the source makes it).
void decodeFields16(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out);
void decodeFields32(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out);
// 32 bits whose fields are all of 8 bits (or none): each a byte moved into
// place, without a scale.
void decodeByteFields32(const std::uint8_t* at, unsigned phase, std::size_t count, const Palette& palette, Pixel* out);

// The pixel of every 16-bit word by the palette's fields: 65536 of them,
// for palette.wordPixels. None when memory is lacking.
ByteBlock wordPixelTable(const Palette& palette);

// A channel of one run of set bits (or none, for a mask of 0): its place,
// its width and, up to 16 bits, its multiplier.
void setBitField(std::uint32_t mask, BitField& field);

// A channel's value v (0 to field.low) scaled to 0-255: v * 255 / low,
// rounded down, so that 0 stays 0 and the largest value becomes 255.
// Up to 16 bits by the field's multiplier; wider by the identity
// v * 255 / (2^n - 1) = a + (a + b >= 2^n - 1), where a and b are the top
// and the low n bits of v * 255 (exact for n > 8, where a + b stays below
// twice 2^n - 1).
inline std::uint32_t scaledField(const BitField& field, std::uint32_t word) {
    const std::uint32_t v = (word >> field.shift) & field.low;
    if (field.bits <= 16) return std::uint32_t(std::uint64_t(v) * field.multiplier >> (field.bits + 23u));
    const std::uint64_t t = std::uint64_t(v) * 255;
    const std::uint64_t a = t >> field.bits;
    const std::uint64_t b = t & field.low;
    return std::uint32_t(a) + std::uint32_t(a + b >= field.low);
}
