// Decoders of 16- and 32-bit pixels laid out by bit fields (and of 16-bit
// BI_RGB pixels, whose fields are 5-5-5): --any-bmp's reader.
//
// A channel of n bits becomes v * 255 / (2^n - 1), rounded down: the rule
// by which Pillow reads 5- and 6-bit channels, which keeps 0 at 0 and the
// largest value at 255 at every width (ImageMagick, which scales other
// widths its own way, gives a 3-bit channel no more than 224).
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
    // M = floor(255 * 2^k / low) + 1 with k = n + 23: for every v up to
    // low, v * M / 2^k exceeds v * 255 / low by more than 0 and at most
    // v / 2^k, below 2^-23, while the fraction of v * 255 / low is at most
    // 1 - 1 / low; up to 16 bits 1 / low is more than 2^-23, so the shift
    // rounds down to the same whole number. M stays below 255 * 2^24 (its
    // largest, at 1 bit), within 32 bits, and v * M within 48.
    if (bits <= 16) field.multiplier = std::uint32_t((std::uint64_t(255) << (bits + 23)) / field.low + 1);
}

// 16 bits: one lookup a pixel in the table of every word, which the
// source makes once (a quarter of a megabyte).
void decodeFields16(const std::uint8_t* at, unsigned, std::size_t count, const Palette& palette, Pixel* out) {
    const Pixel* table = palette.wordPixels;
    for (std::size_t x = 0; x < count; ++x, at += 2) out[x] = table[std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8];
}

// 32 bits whose fields have up to 16 bits each: every one scaled by its
// multiplier, the same arithmetic for every pixel, so that the compiler
// runs the loop on vectors; a field wider than 16 bits by scaledField.
void decodeFields32(const std::uint8_t* at, unsigned, std::size_t count, const Palette& palette, Pixel* out) {
    const BitField* f = palette.fields;
    if (f[0].bits > 16 || f[1].bits > 16 || f[2].bits > 16 || f[3].bits > 16) {
        for (std::size_t x = 0; x < count; ++x, at += 4) out[x] = pixelOfWord(palette.fields, bmp::readU32(at, 0));
        return;
    }
    const unsigned s0 = f[0].shift, s1 = f[1].shift, s2 = f[2].shift, s3 = f[3].shift;
    const std::uint32_t l0 = f[0].low, l1 = f[1].low, l2 = f[2].low, l3 = f[3].low;
    const std::uint64_t m0 = f[0].multiplier, m1 = f[1].multiplier, m2 = f[2].multiplier, m3 = f[3].multiplier;
    const unsigned k0 = f[0].bits + 23u, k1 = f[1].bits + 23u, k2 = f[2].bits + 23u, k3 = f[3].bits + 23u;
    for (std::size_t x = 0; x < count; ++x, at += 4) {
        const std::uint32_t w = bmp::readU32(at, 0);
        out[x] = Pixel((w >> s0 & l0) * m0 >> k0) | Pixel((w >> s1 & l1) * m1 >> k1) << 8 |
                 Pixel((w >> s2 & l2) * m2 >> k2) << 16 | Pixel((w >> s3 & l3) * m3 >> k3) << 24;
    }
}

// Fields of 8 bits or none: a shift and a mask each, the same for every
// pixel, so that the compiler runs the loop on vectors.
void decodeByteFields32(const std::uint8_t* at, unsigned, std::size_t count, const Palette& palette, Pixel* out) {
    const BitField* f = palette.fields;
    const unsigned s0 = f[0].shift, s1 = f[1].shift, s2 = f[2].shift, s3 = f[3].shift;
    const std::uint32_t m0 = f[0].low, m1 = f[1].low, m2 = f[2].low, m3 = f[3].low;
    for (std::size_t x = 0; x < count; ++x, at += 4) {
        const std::uint32_t w = bmp::readU32(at, 0);
        out[x] = (w >> s0 & m0) | (w >> s1 & m1) << 8 | (w >> s2 & m2) << 16 | (w >> s3 & m3) << 24;
    }
}

ByteBlock wordPixelTable(const Palette& palette) {
    ByteBlock block = allocBytes(std::uint64_t(65536) * sizeof(Pixel));
    if (!block) return block;
    Pixel* table = reinterpret_cast<Pixel*>(block.get());
    for (std::uint32_t w = 0; w < 65536; ++w) table[w] = pixelOfWord(palette.fields, w);
    return block;
}
