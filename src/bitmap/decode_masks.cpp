// Decoders of 16- and 32-bit pixels laid out by bit fields (and of 16-bit
// BI_RGB pixels, whose fields are 5-5-5): --any-bmp's reader.
//
// A channel of n bits becomes v * 255 / (2^n - 1), rounded down: the rule
// by which Pillow reads 5- and 6-bit channels and ImageMagick channels
// wider than 8 bits, which keeps 0 at 0 and the largest value at 255 at
// every width (ImageMagick itself gives a 3-bit channel no more than 224).
#include "bitmap/decode_any.h"
#include "bitmap/bmp_format.h"

namespace {

// The pixel of one file word: blue, green, red and the fourth byte, each
// from its field.
inline Pixel pixelOfWord(const BitField (&fields)[4], std::uint32_t word) {
    return Pixel(scaledField(fields[0], word)) | Pixel(scaledField(fields[1], word)) << 8 |
           Pixel(scaledField(fields[2], word)) << 16 | Pixel(scaledField(fields[3], word)) << 24;
}

}  // namespace

void setBitField(std::uint32_t mask, BitField& field) {
    field = BitField{};
    if (mask == 0) return;
    unsigned shift = 0;
    while ((mask >> shift & 1) == 0) ++shift;
    unsigned bits = 0;
    while (shift + bits < 32 && (mask >> (shift + bits) & 1) != 0) ++bits;
    field.shift = std::uint8_t(shift);
    field.bits = std::uint8_t(bits);
    field.low = bits == 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << bits) - 1;
    if (bits <= 8) {
        for (std::uint32_t v = 0; v <= field.low; ++v) field.scale[v] = std::uint8_t(v * 255 / field.low);
    }
}

void decodeFields16(const std::uint8_t* at, unsigned, std::size_t count, const Palette& palette, Pixel* out) {
    for (std::size_t x = 0; x < count; ++x, at += 2) {
        out[x] = pixelOfWord(palette.fields, std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8);
    }
}

void decodeFields32(const std::uint8_t* at, unsigned, std::size_t count, const Palette& palette, Pixel* out) {
    for (std::size_t x = 0; x < count; ++x, at += 4) out[x] = pixelOfWord(palette.fields, bmp::readU32(at, 0));
}
