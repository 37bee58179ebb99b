// Decoders of the depths whose file pixels name colour-table entries: 8 and 1 bits.
//
// Every pixel takes the whole 4-byte entry (blue, green, red, reserved) as
// one 32-bit word, its reserved byte included. Only the bytes of each row
// that carry pixels are read; the row padding is never touched.
#include <algorithm>
#include <cstring>

#include "bitmap/bmp_decode.h"
#include "bitmap/bmp_format.h"

namespace {

// Bit k mod 8 of a 1-bit row byte: the most significant bit is the leftmost pixel.
constexpr std::uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

Pixel lutEntry(const std::uint8_t* lut, std::uint32_t index) {
    return bmp::readU32(lut, std::size_t(index) * bmp::kLutEntrySize);
}

}  // namespace

// 8 bits: one index byte per pixel. An index not below lutSize names no
// entry and gives pixel 0. The 256 pixels an index can name are looked up
// once, so the inner loop is a plain table lookup without a bounds test.
int decodePixels8(const DecodeSetup& setup, Pixel* run) {
    Pixel palette[256];
    const std::uint32_t named = std::min<std::uint32_t>(setup.lutSize, 256);
    for (std::uint32_t i = 0; i < named; ++i) palette[i] = lutEntry(setup.lut, i);
    std::fill(palette + named, palette + 256, Pixel(0));

    const std::size_t width = std::size_t(setup.width);
    Pixel* out = run;
    for (std::int32_t y = 0; y < setup.height; ++y) {
        const std::uint8_t* index = setup.fileRow(y);
        for (std::size_t x = 0; x < width; ++x) out[x] = palette[index[x]];
        out += width;
    }
    return 0;
}

// 1 bit: eight pixels per byte, leftmost in the top bit; a set bit is entry
// 1, a clear one entry 0. The four pixels of each half byte are laid out
// once, so a whole byte is expanded with two 16-byte copies; of a row's
// last byte only the bits inside the width are used.
int decodePixels1(const DecodeSetup& setup, Pixel* run) {
    const Pixel entry[2] = {lutEntry(setup.lut, 0), lutEntry(setup.lut, 1)};
    Pixel quad[16][4];  // quad[n]: the pixels of the half byte n, left to right
    for (unsigned n = 0; n < 16; ++n) {
        for (unsigned k = 0; k < 4; ++k) quad[n][k] = entry[(n & (kBitMask[k] >> 4)) != 0];
    }
    const std::size_t fullBytes = std::size_t(setup.width) / 8;
    const unsigned tailBits = unsigned(setup.width) % 8;

    Pixel* out = run;
    for (std::int32_t y = 0; y < setup.height; ++y) {
        const std::uint8_t* bits = setup.fileRow(y);
        for (std::size_t i = 0; i < fullBytes; ++i, out += 8) {
            const std::uint8_t b = bits[i];
            std::memcpy(out, quad[b >> 4], sizeof quad[0]);
            std::memcpy(out + 4, quad[b & 0x0F], sizeof quad[0]);
        }
        if (tailBits != 0) {
            const std::uint8_t b = bits[fullBytes];
            for (unsigned k = 0; k < tailBits; ++k) out[k] = entry[(b & kBitMask[k]) != 0];
            out += tailBits;
        }
    }
    return 0;
}
